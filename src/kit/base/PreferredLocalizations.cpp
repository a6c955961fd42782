#include "base/PreferredLocalizations.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace quelt::PreferredLocalizations {

namespace {

QString normalised(const QString& tag) {
    return tag.trimmed().replace(u'_', u'-').toLower();
}

// "en" serves "en-US"; "pt-BR" serves "pt-BR" and "pt-BR-x"; "pt-BR" does not
// serve "pt".
bool serves(const QString& offeredTag, const QString& userTag) {
    const QString o = normalised(offeredTag);
    const QString u = normalised(userTag);
    if (o.isEmpty() || u.isEmpty()) return false;
    return u == o || u.startsWith(o + u'-');
}

}  // namespace

QStringList offered() {
    return {u"ru"_s};
}

QStringList order(const QStringList& offered, const QStringList& userLanguages) {
    QStringList out;
    for (const QString& user : userLanguages) {
        // An exact match beats a language-only one ("pt-BR" before "pt").
        const QString* best = nullptr;
        for (const QString& o : offered) {
            if (!serves(o, user)) continue;
            if (!best || normalised(o).size() > normalised(*best).size()) best = &o;
        }
        if (best && !out.contains(*best)) out.append(*best);
    }
    if (out.isEmpty() && !offered.isEmpty()) out.append(offered.first());
    return out;
}

QStringList current() {
    return order(offered(), QLocale::system().uiLanguages());
}

}  // namespace quelt::PreferredLocalizations
