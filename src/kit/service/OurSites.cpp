/*
 * Turns the host lists of the build settings into lookups and host tests. Each list is read once,
 * on first use, and the tests lowercase only the host they are given, so a setting written with a
 * capital letter would never match.
 */
#include "service/OurSites.h"

#include "BuildSettings.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quelt::OurSites {

namespace {

QSet<QString> setOf(const QStringList& hosts) {
    return QSet<QString>(hosts.begin(), hosts.end());
}

}  // namespace

// Function-local statics: built once, on first use, safely under concurrent
// first use, then only read.
const QStringList& domains() {
    static const QStringList list = BuildSettings::domains();
    return list;
}

const QSet<QString>& clipboardHosts() {
    static const QSet<QString> set = setOf(BuildSettings::clipboardHosts());
    return set;
}

const QSet<QString>& cinemaHosts() {
    static const QSet<QString> set = setOf(BuildSettings::cinemaHosts());
    return set;
}

const QSet<QString>& mailLoginHosts() {
    static const QSet<QString> set = setOf(BuildSettings::mailLoginHosts());
    return set;
}

bool isOurs(QStringView host) {
    const QString lower = host.toString().toLower();
    for (const QString& domain : domains()) {
        if (lower == domain) return true;
        // The character before the suffix must be a dot. For the domain site.test (9 characters),
        // api.site.test has 13, so index 3 is checked and is a dot; mysite.test has 11, and index
        // 1 is a y.
        if (lower.size() > domain.size() && lower.endsWith(domain) &&
            lower.at(lower.size() - domain.size() - 1) == u'.')
            return true;
    }
    return false;
}

bool isCinema(std::optional<QStringView> host) {
    if (!host) return false;
    return cinemaHosts().contains(host->toString().toLower());
}

QString cinemaHostJS() {
    QStringList hosts(cinemaHosts().begin(), cinemaHosts().end());
    // QSet has no fixed order, so sorting keeps the script text the same from run to run.
    std::sort(hosts.begin(), hosts.end());
    QString js = u"["_s;
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        if (i > 0) js += u',';
        js += u'\'' + hosts.at(i) + u'\'';
    }
    js += u"].indexOf(location.hostname)>=0"_s;
    return js;
}

}  // namespace quelt::OurSites
