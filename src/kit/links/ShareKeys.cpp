#include "links/ShareKeys.h"

#include "base/Base64Text.h"
#include "base/FourUnits.h"
#include "base/Localized.h"
#include "base/PatternSpace.h"
#include "base/TextKit.h"
#include "links/LineMarks.h"
#include "links/NameBrackets.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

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

// A character that can stand in a scheme as written: one that glues, or one
// that a case-insensitive compare takes for an ASCII letter (the Kelvin sign
// for "k", the long s for "s").
bool inScheme(char16_t c) {
    if (c < 0x80) return gluesScheme(c);
    const char16_t folded = QChar(c).toCaseFolded().unicode();
    return folded < 0x80 && isAsciiLetter(folded);
}

// The longest scheme, and whether every scheme starts with an ASCII letter
// and is made of characters that glue (the fast finder relies on both).
struct SchemeShape {
    qsizetype longest = 0;
    bool allGlue = true;
};

const SchemeShape& schemeShape() {
    static const SchemeShape shape = [] {
        SchemeShape s;
        for (const QString& scheme : linkSchemes()) {
            s.longest = std::max(s.longest, scheme.size());
            if (scheme.isEmpty() || !isAsciiLetter(scheme.front().unicode())) s.allGlue = false;
            for (const QChar c : scheme)
                if (!gluesScheme(c.unicode())) s.allGlue = false;
        }
        return s;
    }();
    return shape;
}

bool isScheme(QStringView run) {
    for (const QString& scheme : linkSchemes())
        if (run.size() == scheme.size() && run.compare(scheme, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The rule itself: the length of "scheme://" when a link starts at `at`,
// else 0. A scheme glued to the word before it does not start a link
// ("shadowsocks://" holds no "socks://" link).
qsizetype ruleLinkStartAt(QStringView text, qsizetype at) {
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

// The same answer with one compare at most. ":" cannot stand in a scheme, so
// a scheme that starts at `at` and is followed by "://" is the whole run of
// scheme characters there: a run not followed by "://" needs no compare.
qsizetype linkStartAt(QStringView text, qsizetype at) {
    if (!schemeShape().allGlue) return ruleLinkStartAt(text, at);
    const qsizetype n = text.size();
    if (at >= n || !isAsciiLetter(text[at].unicode())) return 0;
    if (at > 0 && gluesScheme(text[at - 1].unicode())) return 0;
    const qsizetype longest = schemeShape().longest;
    qsizetype end = at + 1;
    while (end < n && end - at <= longest && inScheme(text[end].unicode())) ++end;
    if (end - at > longest || end + 3 > n || text[end] != u':' || text[end + 1] != u'/' ||
        text[end + 2] != u'/')
        return 0;
    return isScheme(text.sliced(at, end - at)) ? end - at + 3 : 0;
}

// The link start, no earlier than `from`, whose "://" stands at `colon`:
// where it starts and the length of its "scheme://", a length of 0 when none.
std::pair<qsizetype, qsizetype> linkStartBefore(QStringView text, qsizetype from, qsizetype colon) {
    const qsizetype longest = schemeShape().longest;
    qsizetype first = colon;
    while (first > from && colon - first < longest && inScheme(text[first - 1].unicode())) --first;
    for (qsizetype at = first; at < colon; ++at)
        if (const qsizetype length = linkStartAt(text, at)) return {at, length};
    return {colon, 0};
}

// The first link start at or after `from`: where it starts and the length of
// its "scheme://"; a length of 0 when there is none. Looks only where a "://"
// stands and tries the few places before it that a scheme can start at, so
// prose and markup cost about a search for ':'.
std::pair<qsizetype, qsizetype> nextLinkStart(QStringView text, qsizetype from) {
    const qsizetype n = text.size();
    if (!schemeShape().allGlue) {
        for (qsizetype i = from; i < n; ++i)
            if (const qsizetype length = ruleLinkStartAt(text, i)) return {i, length};
        return {n, 0};
    }
    for (qsizetype colon = from; (colon = text.indexOf(u':', colon)) >= 0;) {
        if (colon + 3 > n) break;
        if (text[colon + 1] != u'/' || text[colon + 2] != u'/') {
            ++colon;
            continue;
        }
        if (const auto start = linkStartBefore(text, from, colon); start.second) return start;
        colon += 3;
    }
    return {n, 0};
}

// Characters that end a link's body (before any "#" name).
bool endsBody(QChar c) {
    return c == u'#' || PatternSpace::endsLink(c);
}

// Of four units, the pattern's white space of ASCII: tabs, form feeds, CRs,
// spaces, and line feeds when they are taken too.
quint64 patternSpaces(quint64 four, bool lineFeeds) {
    return FourUnits::between(four, u'\t', lineFeeds ? u'\n' : u'\t') |
           FourUnits::between(four, u'\f', u'\r') | FourUnits::equal(four, u' ');
}

// Where the run of pattern white space from `p` ends, and the first line
// feed in it (-1 when none). Blank lines, of one white space or mixed, go
// four units at a time; a line feed among the four waits for the first one.
std::pair<qsizetype, qsizetype> spaceRunEnd(QStringView text, qsizetype p) {
    const qsizetype n = text.size();
    const QChar* units = text.data();
    qsizetype lineEnd = -1;
    while (p < n) {
        if (p + 4 <= n) {
            const quint64 four = FourUnits::at(units + p);
            if (patternSpaces(four, lineEnd >= 0) == FourUnits::all) {
                p += 4;
                continue;
            }
        }
        const QChar c = units[p];
        if (!PatternSpace::contains(c)) break;
        if (lineEnd < 0 && c == u'\n') lineEnd = p;
        ++p;
    }
    return {p, lineEnd};
}

// Where a name that starts at `from` ends: at its line's end, or before a
// run of white space that reaches another link (the run may hold the line's
// end). Such a link starts no further than where the white space after the
// line's end does, so the name is not walked character by character: one
// search finds its line's end and each "://" before it, and a link start
// counts only after white space. After the line's end only white space
// stands before that place, so a link can start there and nowhere else.
qsizetype nameEnd(QStringView text, qsizetype from) {
    const qsizetype n = text.size();
    const auto cutBefore = [&](qsizetype start) {
        qsizetype runStart = start - 1;
        while (runStart > from && PatternSpace::contains(text[runStart - 1])) --runStart;
        return runStart;
    };
    if (!schemeShape().allGlue) {
        qsizetype lineEnd = text.indexOf(u'\n', from);
        if (lineEnd < 0) lineEnd = n;
        const qsizetype reach = spaceRunEnd(text, lineEnd).first;
        const QStringView near = text.first(std::min(n, reach + schemeShape().longest + 3));
        for (qsizetype at = from;;) {
            const auto [start, length] = nextLinkStart(near, at);
            if (length == 0 || start > reach) return lineEnd;
            if (start > from && PatternSpace::contains(text[start - 1])) return cutBefore(start);
            at = start + length;
        }
    }
    qsizetype lineEnd = from;
    for (; (lineEnd = LineMarks::next(text, lineEnd)) < n && text[lineEnd] != u'\n'; lineEnd += 3) {
        const qsizetype start = linkStartBefore(text, from, lineEnd).first;
        if (start < lineEnd && start > from && PatternSpace::contains(text[start - 1]))
            return cutBefore(start);
    }
    if (lineEnd == n) return n;
    const qsizetype reach = spaceRunEnd(text, lineEnd).first;
    return linkStartAt(text, reach) ? cutBefore(reach) : lineEnd;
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
    for (const QStringView link : linkParts(text, LineEnd::lf)) {
        const qsizetype hash = link.indexOf(u'#');
        if (hash < 0) {
            found.append(link.toString());
            continue;
        }
        // One text made once: a body holds thousands of links.
        const QStringView name = TextKit::blanksTrimmed(link.sliced(hash + 1));
        QString out;
        out.reserve(hash + 1 + name.size());
        out.append(link.first(hash + 1));
        out.append(name);
        found.append(std::move(out));
    }
    return found;
}

QList<QStringView> ShareKeys::linkParts(QStringView text, LineEnd lineEnd) {
    QList<QStringView> found;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype start = 0;
        std::tie(i, start) = nextLinkStart(text, i);
        if (start == 0) break;
        qsizetype p = i + start;
        while (p < n && !endsBody(text[p])) ++p;
        if (p == i + start) {
            ++i;
            continue;
        }
        if (p < n && text[p] == u'#') p = nameEnd(text, p + 1);
        // Only a name runs to a line's end: a link's body stops at a CR.
        const bool crLf = lineEnd == LineEnd::crLf && p < n && text[p] == u'\n' && p - 1 > i &&
                          text[p - 1] == u'\r';
        found.append(sentenceCut(text.sliced(i, p - i - (crLf ? 1 : 0))));
        i = p;
    }
    return found;
}

QStringView ShareKeys::sentenceCut(QStringView link) {
    const qsizetype hash = link.indexOf(u'#');
    if (hash < 0) return TextKit::charactersTrimmed(link, u".!?:,;)]}\u00BB");
    // A name keeps its bracket pairs; an unbalanced closing bracket is the
    // sentence around the link closing, and ends the name.
    const qsizetype cut = NameBrackets::unbalancedClosing(link.sliced(hash + 1));
    return cut < 0 ? link : link.first(hash + 1 + cut);
}

std::expected<ShareKeys, ShareKeys::Error> ShareKeys::fromParsing(QStringView text) {
    // CR LF ends a line as LF does. A CR is white space to the trim, the
    // finder and the Base64 reader alike, so the body as it stands has links
    // exactly where the body with CR LF made LF has them; only a name that
    // runs to its line's end would keep the CR, and the finder leaves it out.
    // The body is read once, never copied.
    const QStringView trimmed = TextKit::whitespaceAndNewlinesTrimmed(text);
    if (trimmed.isEmpty()) return std::unexpected(Failure::empty());

    // Each link is handed to the key's reader as a part of the body (or of
    // the Base64 block's text, kept here): a name of megabytes is copied
    // once, into its key.
    QList<QStringView> found = linkParts(trimmed, LineEnd::crLf);
    QString decoded;
    if (found.isEmpty()) {
        if (auto text = Base64Text::decode(trimmed)) {
            decoded = std::move(*text);
            found = linkParts(decoded, LineEnd::lf);
        }
    }
    if (found.isEmpty()) return std::unexpected(Failure::noKeys());

    ShareKeys result;
    QSet<QString> ids;
    std::optional<ShareKey::Failure> firstFailure;
    for (const QStringView link : found) {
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
