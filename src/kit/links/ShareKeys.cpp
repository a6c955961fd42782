#include "links/ShareKeys.h"

#include "base/Base64Text.h"
#include "base/Localized.h"
#include "base/PatternSpace.h"
#include "base/TextKit.h"

#include <QSet>

#include <array>

namespace quelt {

using namespace Qt::StringLiterals;

namespace {

// The schemes a link may start with: every kind's own, "socks5", and the
// known but unsupported ones, so that those reach the parser and are refused
// with their reason.
const QStringList& linkSchemes() {
    static const QStringList schemes = [] {
        QStringList list;
        for (const ShareKey::Kind kind : allCases<ShareKey::Kind>())
            list.append(ShareKey::scheme(kind));
        list.append(u"socks5"_s);
        for (const QString& scheme : ShareKey::knownButUnsupported()) list.append(scheme);
        return list;
    }();
    return schemes;
}

bool isAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// A character that glues a scheme to the word before it.
bool gluesScheme(char16_t c) {
    return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'.' || c == u'-';
}

// The length of "scheme://" when a link starts at `at`, else 0. A scheme
// glued to the word before it does not start a link ("shadowsocks://" holds
// no "socks://" link).
qsizetype linkStartAt(QStringView text, qsizetype at) {
    if (at >= text.size() || !isAsciiLetter(text[at].unicode())) return 0;
    if (at > 0 && gluesScheme(text[at - 1].unicode())) return 0;
    for (const QString& scheme : linkSchemes()) {
        const qsizetype end = at + scheme.size();
        if (end + 3 > text.size()) continue;
        if (text.sliced(at, scheme.size()).compare(scheme, Qt::CaseInsensitive) != 0) continue;
        if (text.sliced(end, 3) == u"://") return scheme.size() + 3;
    }
    return 0;
}

// Characters that end a link's body (before any "#" name).
bool endsBody(QChar c) {
    return c == u'#' || PatternSpace::endsLink(c);
}

bool isOpening(QChar c) {
    return c == u'(' || c == u'[' || c == u'{' || c == u'\u00AB';
}
bool isClosing(QChar c) {
    return c == u')' || c == u']' || c == u'}' || c == u'\u00BB';
}

}  // namespace

QString ShareKeys::Failure::errorDescription() const {
    switch (kind_) {
        case Kind::empty:
            return tr("Тут пусто. Скопируй ссылку с настройкой и попробуй ещё раз.");
        case Kind::noKeys:
            return tr("Здесь нет ключей, которые понимает приложение.");
    }
    return {};
}

QString ShareKeys::Error::errorDescription() const {
    return std::visit([](const auto& failure) { return failure.errorDescription(); }, value_);
}

// A link is a scheme and "://", a body up to white space, a quote, an angle
// bracket, a guillemet or "#", then optionally "#" and a name to the end of
// its line that stops before any run of white space followed by another
// link. One pass, no backtracking: a name of two million spaces costs two
// million steps.
QStringList ShareKeys::links(QStringView text) {
    QStringList found;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype start = linkStartAt(text, i);
        if (start == 0) {
            ++i;
            continue;
        }
        qsizetype p = i + start;
        while (p < n && !endsBody(text[p])) ++p;
        if (p == i + start) {
            ++i;
            continue;
        }
        if (p < n && text[p] == u'#') {
            ++p;
            while (p < n && text[p] != u'\n') {
                if (!PatternSpace::contains(text[p])) {
                    ++p;
                    continue;
                }
                qsizetype runEnd = p;
                qsizetype lineEnd = -1;
                while (runEnd < n && PatternSpace::contains(text[runEnd])) {
                    if (lineEnd < 0 && text[runEnd] == u'\n') lineEnd = runEnd;
                    ++runEnd;
                }
                if (linkStartAt(text, runEnd) != 0) break;
                if (lineEnd >= 0) {
                    p = lineEnd;
                    break;
                }
                p = runEnd;
            }
        }
        found.append(trimSentence(text.sliced(i, p - i)));
        i = p;
    }
    return found;
}

QString ShareKeys::trimSentence(QStringView link) {
    const qsizetype hash = link.indexOf(u'#');
    if (hash < 0) {
        return TextKit::trimCharacters(link, u".!?:,;)]}\u00BB");
    }
    // A name keeps its bracket pairs; an unbalanced closing bracket is the
    // sentence around the link closing, and ends the name.
    const QStringView name = link.sliced(hash + 1);
    qsizetype kept = name.size();
    int depth = 0;
    for (qsizetype j = 0; j < name.size(); ++j) {
        const QChar c = name[j];
        if (isOpening(c)) {
            ++depth;
        } else if (isClosing(c)) {
            if (depth == 0) {
                kept = j;
                break;
            }
            --depth;
        }
    }
    return link.first(hash + 1).toString() + TextKit::trimBlanks(name.first(kept));
}

std::expected<ShareKeys, ShareKeys::Error> ShareKeys::fromParsing(QStringView text) {
    const QString trimmed =
        TextKit::trimWhitespaceAndNewlines(text.toString().replace(u"\r\n"_s, u"\n"_s));
    if (trimmed.isEmpty()) return std::unexpected(Failure::empty());

    QStringList found = links(trimmed);
    if (found.isEmpty()) {
        if (const auto decoded = Base64Text::decode(trimmed)) found = links(*decoded);
    }
    if (found.isEmpty()) return std::unexpected(Failure::noKeys());

    ShareKeys result;
    QSet<QString> ids;
    std::optional<ShareKey::Failure> firstFailure;
    for (const QString& link : found) {
        auto key = ShareKey::fromParsing(link);
        if (!key) {
            ++result.skipped;
            if (!firstFailure) firstFailure = key.error();
            continue;
        }
        if (ids.contains(key->id)) continue;
        ids.insert(key->id);
        result.keys.append(std::move(*key));
        if (result.keys.size() == limit) break;
    }
    if (result.keys.isEmpty()) {
        if (firstFailure) return std::unexpected(*firstFailure);
        return std::unexpected(Failure::noKeys());
    }
    return result;
}

QString ShareKeys::text() const {
    QStringList lines;
    lines.reserve(keys.size());
    for (const ShareKey& key : keys) lines.append(key.shareText());
    return lines.join(u'\n');
}

}  // namespace quelt
