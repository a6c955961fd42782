/*
 * Decides which addresses count as pages of the cinema site and keeps the last one in the
 * settings. page() turns an incoming address into one to open or refuses it. remember() stores a
 * page and lastPage() reads it back, both applying isOurs() and isAppsPage(), so a stored value
 * that no longer passes is ignored.
 */
#include "Site.h"

#include "desktop/UserDefaults.h"

#include "BuildSettings.h"
#include "service/OurSites.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace vesk::Site {

namespace {

QString mainHost() {
    return QUrl(quelt::BuildSettings::cinemaSite()).host();
}

QStringList pathPieces(const QString& path) {
    return path.split(u'/', Qt::SkipEmptyParts);
}

QString firstPiece(const QUrl& url) {
    // Split while still percent-encoded and decoded afterwards, so an encoded slash stays inside
    // its piece: /a%2Fb gives "a/b", not "a".
    const QStringList pieces = pathPieces(url.path(QUrl::FullyEncoded));
    return pieces.isEmpty() ? QString() : QUrl::fromPercentEncoding(pieces.first().toUtf8());
}

bool isHttps(const QUrl& url) {
    return url.scheme().toLower() == u"https";
}

}  // namespace

const QUrl& home() {
    static const QUrl url = [] {
        QUrl u;
        u.setScheme(u"https"_s);
        u.setHost(mainHost());
        u.setPath(u"/"_s);
        return u;
    }();
    return url;
}

bool isOurs(const QUrl& url) {
    if (!url.isValid() || !isHttps(url)) return false;
    const QString host = url.host();
    if (host.isEmpty() || !quelt::OurSites::isCinema(QStringView(host))) return false;
    // QUrl gives -1 when the address names no port, which for https means 443; an address with
    // port 8443 is refused.
    return url.port() == -1 || url.port() == 443;
}

bool isAppsPage(const QUrl& url) {
    if (!isOurs(url)) return false;
    static const QStringList names{u"app"_s, u"android"_s, u"tv"_s, u"windows"_s, u"mac"_s};
    return names.contains(firstPiece(url).toLower());
}

bool isMailLogin(const QUrl& url) {
    if (!url.isValid() || !isHttps(url)) return false;
    if (!quelt::OurSites::mailLoginHosts().contains(url.host().toLower())) return false;
    return url.path(QUrl::FullyEncoded).startsWith(u"/login");
}

std::optional<QUrl> page(const QUrl& url) {
    if (isOurs(url)) {
        if (isAppsPage(url)) return std::nullopt;
        return url;
    }
    if (!url.isValid() || url.scheme().toLower() != u"vesk") return std::nullopt;
    // vesk://t/42 and vesk:t/42 both name the page /t/42: the host is only
    // the first path piece written after the slashes.
    const QString joined = url.host(QUrl::FullyEncoded) + u'/' + url.path(QUrl::FullyEncoded);
    QUrl result = url;
    result.setScheme(u"https"_s);
    result.setHost(mainHost());
    result.setPort(-1);
    result.setPath(u'/' + pathPieces(joined).join(u'/'), QUrl::StrictMode);
    if (!result.isValid() || isAppsPage(result)) return std::nullopt;
    return result;
}

std::optional<QUrl> lastPage(QSettings& defaults) {
    const QVariant stored = defaults.value(QLatin1StringView(lastPageKey));
    if (stored.typeId() != QMetaType::QString) return std::nullopt;
    const QUrl url(stored.toString(), QUrl::StrictMode);
    if (!url.isValid() || !isOurs(url) || isAppsPage(url)) return std::nullopt;
    return url;
}

std::optional<QUrl> lastPage() {
    return lastPage(UserDefaults::store());
}

void remember(const std::optional<QUrl>& url, QSettings& defaults) {
    if (!url || !isOurs(*url)) return;
    const QString first = firstPiece(*url);
    // These pages leave the stored address as it was, so the page remembered before them stays the
    // last one.
    if (first == u"watch" || first == u"login") return;
    if (isAppsPage(*url)) return;
    const QUrl kept = url->adjusted(QUrl::RemoveFragment);
    if (!kept.isValid()) {
        defaults.remove(QLatin1StringView(lastPageKey));
        return;
    }
    // Written fully encoded because lastPage() parses the text in strict mode.
    defaults.setValue(QLatin1StringView(lastPageKey), kept.toString(QUrl::FullyEncoded));
}

void remember(const std::optional<QUrl>& url) {
    remember(url, UserDefaults::store());
}

QString userAgentTail() {
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty()) version = u"1.0"_s;
    return u"Version/26.0 Safari/605.1.15 Vesk/"_s + version;
}

}  // namespace vesk::Site
