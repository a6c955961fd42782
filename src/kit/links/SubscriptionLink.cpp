/*
 * Picks one https setup link out of typed, pasted or clipboard text and keeps it in two forms, the
 * composed text and a strict QUrl made from it. Pasted text goes through fromParsing, which tries
 * the whole text first and the links found inside it second; clipboard text passes a stricter gate
 * of its own. Both end in fromExactly, which checks scheme, host and path and builds the object.
 * host, isOurs and bearer parse the stored text again on each call.
 */
#include "links/SubscriptionLink.h"

#include "base/Localized.h"
#include "base/PatternSpace.h"
#include "base/TextKit.h"
#include "base/UrlParts.h"
#include "service/OurSites.h"

#include <algorithm>

namespace quelt {

using namespace Qt::StringLiterals;

namespace {

QString stripEdgePunctuation(QStringView text) {
    return TextKit::trimCharacters(text, SubscriptionLink::edgePunctuation);
}

bool startsWithIgnoringAsciiCase(QStringView text, qsizetype at, QStringView prefix) {
    // Compared first because sliced needs a range that lies inside the text.
    if (text.size() - at < prefix.size()) return false;
    return text.sliced(at, prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

bool isSetupTokenChar(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
           u == u'_' || u == u'-';
}

bool hasWhitespace(QStringView text) {
    for (qsizetype i = 0; i < text.size();) {
        const TextKit::CodePoint c = TextKit::codePointAt(text, i);
        if (TextKit::isWhitespaceOrNewline(c.value)) return true;
        // Steps by the units of a code point, so a surrogate pair is tested as one character.
        i += c.units;
    }
    return false;
}

}  // namespace

QString SubscriptionLink::Failure::errorDescription() const {
    switch (kind_) {
        case Kind::empty:
            return tr("Тут пусто. Скопируй ссылку с настройкой и попробуй ещё раз.");
        case Kind::notALink:
            return tr("Это не похоже на ссылку с настройкой.");
        case Kind::notSecure:
            return tr("Ссылка должна начинаться с https.");
        case Kind::invite:
            return tr(
                "Это приглашение, а не настройка. Открой его обычной камерой телефона — "
                "настройка придёт со страницы приглашения.");
    }
    return {};
}

// embedded tells that the link was cut out of other words, where a foreign address has to meet one
// more condition on its path.
std::expected<SubscriptionLink, SubscriptionLink::Failure> SubscriptionLink::fromExactly(
    QStringView text, bool embedded) {
    QString candidate = text.toString();

    // "quelt://add?url=…" carries the real link, which then counts as the
    // whole text.
    if (const auto family = UrlParts::parse(candidate);
        family && family->scheme && family->scheme->toLower() == u"quelt") {
        if (!family->host || family->host->toLower() != u"add")
            return std::unexpected(Failure::notALink());
        const auto item = family->firstQueryItem(u"url");
        if (!item || !item->value || item->value->isEmpty())
            return std::unexpected(Failure::notALink());
        // Only one wrapper is opened: a second quelt address inside it fails the https check
        // below. Clearing embedded frees a wrapped foreign link from the "sub" condition, even
        // when the wrapper stood among other words.
        candidate = *item->value;
        embedded = false;
    }

    const auto parts = UrlParts::parse(candidate);
    if (!parts || !parts->scheme || !parts->host || parts->host->isEmpty())
        return std::unexpected(Failure::notALink());
    const QString scheme = parts->scheme->toLower();
    if (scheme == u"http") return std::unexpected(Failure::notSecure());
    if (scheme != u"https") return std::unexpected(Failure::notALink());

    const auto path = parts->decodedPath();
    if (!path) return std::unexpected(Failure::notALink());
    if (OurSites::isOurs(*parts->host)) {
        // "/sub/" is five characters, so a count of five or less means that no token follows:
        // "/sub/" is refused, "/sub/a" passes.
        if (!path->startsWith(u"/sub/") || TextKit::graphemeCount(*path) <= 5)
            return std::unexpected(Failure::notALink());
    } else {
        if (TextKit::graphemeCount(*path) < 2) return std::unexpected(Failure::notALink());
        // Keeps ordinary web addresses in a sentence from being taken for a setup: "/api/Sub/x"
        // passes, "/news" does not.
        if (embedded && !path->toLower().contains(u"sub"))
            return std::unexpected(Failure::notALink());
    }

    const QString composed = parts->text();
    QUrl url(composed, QUrl::StrictMode);
    if (!url.isValid()) return std::unexpected(Failure::notALink());
    return SubscriptionLink(composed, std::move(url));
}

// Scans from left to right for either opening and takes the text up to the first character that
// ends a link. The scan resumes at that end, so the https link inside a quelt wrapper is not
// listed a second time.
QStringList SubscriptionLink::embeddedLinks(QStringView text) {
    static constexpr QStringView family = u"quelt://add?url=";
    static constexpr QStringView secure = u"https://";
    QStringList links;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = text[i].unicode();
        qsizetype prefix = 0;
        if ((c == u'q' || c == u'Q') && startsWithIgnoringAsciiCase(text, i, family))
            prefix = family.size();
        else if ((c == u'h' || c == u'H') && startsWithIgnoringAsciiCase(text, i, secure))
            prefix = secure.size();
        if (prefix == 0) {
            ++i;
            continue;
        }
        qsizetype end = i + prefix;
        while (end < n && !PatternSpace::endsLink(text[end])) ++end;
        // An opening with nothing behind it is no link. Moving on by one character lets a link
        // further along still be found.
        if (end == i + prefix) {
            ++i;
            continue;
        }
        links.append(stripEdgePunctuation(text.sliced(i, end - i)));
        i = end;
    }
    return links;
}

bool SubscriptionLink::isInvite(QStringView text) {
    const auto parts = UrlParts::parse(TextKit::trimWhitespaceAndNewlines(text));
    if (!parts || !parts->scheme || parts->scheme->toLower() != u"https") return false;
    if (!parts->host || !OurSites::isOurs(*parts->host)) return false;
    const auto path = parts->decodedPath();
    // "/i/" is three characters, so a longer path has something after it.
    return path && path->startsWith(u"/i/") && TextKit::graphemeCount(*path) > 3;
}

bool SubscriptionLink::isSetupPath(QStringView path) {
    if (!path.startsWith(u"/sub/")) return false;
    const QStringView token = path.sliced(5);
    if (token.isEmpty() || token.size() > 128) return false;
    return std::all_of(token.begin(), token.end(), isSetupTokenChar);
}

std::expected<SubscriptionLink, SubscriptionLink::Failure> SubscriptionLink::fromParsing(
    QStringView text) {
    const QString trimmed = stripEdgePunctuation(TextKit::trimWhitespaceAndNewlines(text));
    // Text made only of edge punctuation, such as "?!", also counts as empty.
    if (trimmed.isEmpty()) return std::unexpected(Failure::empty());

    auto whole = fromExactly(trimmed, false);
    if (whole) return whole;

    const QStringList found = embeddedLinks(trimmed);
    for (const QString& link : found)
        if (auto inner = fromExactly(link, true)) return inner;

    // Reached only when no candidate could be read, so a text with both an invite and a readable
    // setup link gives the setup. Without an invite, the error is that of the whole text, not of a
    // link found in it.
    if (std::any_of(found.begin(), found.end(), isInvite) || isInvite(trimmed))
        return std::unexpected(Failure::invite());
    return std::unexpected(whole.error());
}

std::optional<SubscriptionLink> SubscriptionLink::fromClipboard(QStringView text) {
    const QString trimmed = TextKit::trimWhitespaceAndNewlines(text);
    const qsizetype bytes = trimmed.toUtf8().size();
    if (bytes < 1 || bytes > 1024 || hasWhitespace(trimmed)) return std::nullopt;

    const auto parts = UrlParts::parse(trimmed);
    if (!parts || !parts->scheme || parts->scheme->toLower() != u"https") return std::nullopt;
    if (!parts->host || !OurSites::clipboardHosts().contains(parts->host->toLower()))
        return std::nullopt;
    // A missing port and an explicit 443 are both accepted.
    if (const auto port = parts->portNumber(); port && *port != 443) return std::nullopt;
    if (parts->user || parts->password || parts->query || parts->fragment) return std::nullopt;
    // Tests the path as written, so a percent escape fails here even if it decodes to an allowed
    // character.
    if (!isSetupPath(parts->path)) return std::nullopt;

    auto link = fromExactly(trimmed, false);
    if (!link) return std::nullopt;
    return std::move(*link);
}

QString SubscriptionLink::host() const {
    const auto parts = UrlParts::parse(text_);
    return parts && parts->host ? *parts->host : QString();
}

bool SubscriptionLink::isOurs() const {
    return OurSites::isOurs(host());
}

std::optional<QString> SubscriptionLink::bearer() const {
    // Checked first, so the last path component of another provider's link is not returned as a
    // token.
    if (!isOurs()) return std::nullopt;
    const auto parts = UrlParts::parse(text_);
    if (!parts) return std::nullopt;
    QString last = parts->lastPathComponent();
    if (last.isEmpty() || last == u"sub") return std::nullopt;
    return last;
}

}  // namespace quelt
