/*
 * Sorts an opened text into a setup link, a cinema page or nothing, and filters the texts that may
 * be handed on. Both paths read the scheme through schemeOf(), but acceptable() does not call
 * route(), so an accepted text may still lead nowhere.
 */
#include "UrlRouting.h"

#include "site/Site.h"

#include <array>

namespace vesk::UrlRouting {

namespace {

// The scheme as written before the first ":" (letters, digits, "+", "-",
// "."), lower-cased; empty when the text has none.
QString schemeOf(const QString& text) {
    const qsizetype colon = text.indexOf(u':');
    // Covers both no colon (-1) and a leading one (0); past this line the scheme has at least one
    // character, which front() needs.
    if (colon <= 0) return {};
    const QStringView scheme = QStringView(text).first(colon);
    if (!scheme.front().isLetter() || scheme.front().unicode() > 0x7f) return {};
    for (QChar c : scheme) {
        const bool ok =
            (c.unicode() < 0x80 && c.isLetterOrNumber()) || c == u'+' || c == u'-' || c == u'.';
        if (!ok) return {};
    }
    return scheme.toString().toLower();
}

}  // namespace

Route route(const QString& text) {
    // Tested before the strict parse, so a setup link that QUrl would reject still gets through,
    // unchanged.
    if (schemeOf(text) == u"quelt") return Route{Route::Kind::setup, text, {}};
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) return {};
    if (const std::optional<QUrl> page = Site::page(url))
        return Route{Route::Kind::page, {}, *page};
    return {};
}

bool acceptable(const QString& text) {
    // The size counts UTF-16 units, not bytes.
    if (text.isEmpty() || text.size() > maxLength) return false;
    for (QChar c : text)
        if (c.category() == QChar::Other_Control) return false;
    static constexpr std::array<QStringView, 4> schemes{u"quelt", u"vesk", u"magnet", u"https"};
    const QString scheme = schemeOf(text);
    for (const auto& s : schemes)
        if (scheme == s) return true;
    return false;
}

QStringList acceptable(const QStringList& texts) {
    QStringList out;
    for (const QString& text : texts) {
        // Counts accepted texts only: rejected ones use up no places.
        if (out.size() == maxCount) break;
        if (acceptable(text)) out.append(text);
    }
    return out;
}

QStringList urlsOf(const QStringList& arguments) {
    QStringList out;
    // Starts at 1 because argument 0 is the program itself.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (!arguments[i].startsWith(u'-')) out.append(arguments[i]);
    return out;
}

}  // namespace vesk::UrlRouting
