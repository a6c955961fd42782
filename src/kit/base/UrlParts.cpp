/*
 * Splits a URI or relative reference into components kept as written, joins them back, and
 * converts percent escapes both ways. parse cuts in a fixed order, scheme, fragment, query,
 * authority, path, and checks each piece against its allowed characters before keeping it; one bad
 * piece rejects the whole text. The accessors work on the stored, still encoded text and decode
 * only on request, through percentDecoded, which gathers bytes and leaves the UTF-8 check to
 * Utf8::decode.
 */
#include "base/UrlParts.h"

#include "base/TextKit.h"

#include "base/Utf8.h"

#include <QByteArray>

namespace quelt {

namespace {

bool isAlpha(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
bool isHex(char16_t c) {
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
// Callers test isHex first: anything that is not a digit or a lower-case letter is taken for "A"
// to "F" unchecked.
int hexValue(char16_t c) {
    if (isDigit(c)) return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return c - u'A' + 10;
}
bool isUnreserved(char16_t c) {
    return isAlpha(c) || isDigit(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~';
}
bool isSubDelim(char16_t c) {
    switch (c) {
        case u'!':
        case u'$':
        case u'&':
        case u'\'':
        case u'(':
        case u')':
        case u'*':
        case u'+':
        case u',':
        case u';':
        case u'=':
            return true;
        default:
            return false;
    }
}
bool isSchemeChar(char16_t c) {
    return isAlpha(c) || isDigit(c) || c == u'+' || c == u'-' || c == u'.';
}

// Every character is unreserved, a sub-delimiter, one of `extra`, or starts a
// complete "%XX" escape.
bool isComponent(QStringView s, QStringView extra) {
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (c == u'%') {
            if (i + 2 >= n || !isHex(s[i + 1].unicode()) || !isHex(s[i + 2].unicode()))
                return false;
            // Stops on the second digit; the loop's own step then moves past it.
            i += 2;
            continue;
        }
        if (isUnreserved(c) || isSubDelim(c) || extra.contains(QChar(c))) continue;
        return false;
    }
    return true;
}

// The limit of three digits bounds the number before toInt, and a leading zero is refused: "0"
// passes, "01" and "256" do not.
bool isDecOctet(QStringView s) {
    if (s.isEmpty() || s.size() > 3) return false;
    for (QChar c : s)
        if (!isDigit(c.unicode())) return false;
    if (s.size() > 1 && s[0] == u'0') return false;
    return s.toInt() <= 255;
}

bool isIPv4(QStringView s) {
    int parts = 0;
    qsizetype start = 0;
    while (true) {
        const qsizetype dot = s.indexOf(u'.', start);
        const QStringView octet = dot < 0 ? s.sliced(start) : s.sliced(start, dot - start);
        if (!isDecOctet(octet)) return false;
        ++parts;
        if (dot < 0) break;
        start = dot + 1;
    }
    return parts == 4;
}

// Groups of a run of "h16" pieces separated by ":", the last one possibly a
// dotted IPv4 address (two groups); -1 when malformed.
int groupsOf(QStringView run, bool mayEndInIPv4) {
    // One side of "::" may be empty and counts as no groups; without a "::", isIPv6 still refuses
    // it, as 0 is not 8.
    if (run.isEmpty()) return 0;
    int groups = 0;
    qsizetype start = 0;
    while (true) {
        const qsizetype colon = run.indexOf(u':', start);
        const QStringView piece = colon < 0 ? run.sliced(start) : run.sliced(start, colon - start);
        // Only the last piece may be dotted; an earlier one fails the hexadecimal test below at
        // its ".".
        if (colon < 0 && mayEndInIPv4 && piece.contains(u'.')) {
            if (!isIPv4(piece)) return -1;
            return groups + 2;
        }
        if (piece.isEmpty() || piece.size() > 4) return -1;
        for (QChar c : piece)
            if (!isHex(c.unicode())) return -1;
        ++groups;
        if (colon < 0) return groups;
        start = colon + 1;
    }
}

bool isIPv6(QStringView s) {
    const qsizetype gap = s.indexOf(u"::");
    if (gap < 0) return groupsOf(s, true) == 8;
    // Searching from gap + 1, not gap + 2, also catches the overlapping second "::" in "1:::2".
    if (s.indexOf(u"::", gap + 1) >= 0) return false;
    const int head = groupsOf(s.first(gap), false);
    const int tail = groupsOf(s.sliced(gap + 2), true);
    return head >= 0 && tail >= 0 && head + tail <= 7;
}

// The inside of "[...]": an IPv6 address with an optional "%25" zone
// (RFC 6874), or an IPvFuture literal.
bool isIPLiteral(QStringView s) {
    if (!s.isEmpty() && (s[0] == u'v' || s[0] == u'V')) {
        const qsizetype dot = s.indexOf(u'.');
        // At least one hexadecimal digit must stand between the "v" and the dot, and at least one
        // character after it: "v1.x" is the shortest form.
        if (dot < 2 || dot + 1 >= s.size()) return false;
        for (QChar c : s.sliced(1, dot - 1))
            if (!isHex(c.unicode())) return false;
        for (QChar c : s.sliced(dot + 1))
            if (!isUnreserved(c.unicode()) && !isSubDelim(c.unicode()) && c != u':') return false;
        return true;
    }
    // In "fe80::1%25eth0" the zone starts at 7, the id is "eth0" and "fe80::1" is checked as the
    // address.
    const qsizetype zone = s.indexOf(u"%25");
    if (zone >= 0) {
        const QStringView id = s.sliced(zone + 3);
        if (id.isEmpty() || !isComponent(id, u"")) return false;
        // isComponent lets sub-delimiters through, but a zone id may hold only unreserved
        // characters and escapes.
        for (QChar c : id)
            if (isSubDelim(c.unicode())) return false;
        return isIPv6(s.first(zone));
    }
    return isIPv6(s);
}

// Fills user, password, host and port from the text between "//" and the path. On failure some of
// them may already be set, so the caller must drop `parts`, as parse does. The first "@" ends the
// user information; a second one is refused as part of the host.
bool parseAuthority(QStringView authority, UrlParts& parts) {
    QStringView hostPort = authority;
    const qsizetype at = authority.indexOf(u'@');
    if (at >= 0) {
        const QStringView userinfo = authority.first(at);
        if (!isComponent(userinfo, u":")) return false;
        // The first ":" divides the two, so later ones belong to the password: "a:b:c" gives "a"
        // and "b:c".
        const qsizetype colon = userinfo.indexOf(u':');
        if (colon < 0) {
            parts.user = userinfo.toString();
        } else {
            parts.user = userinfo.first(colon).toString();
            parts.password = userinfo.sliced(colon + 1).toString();
        }
        hostPort = authority.sliced(at + 1);
    }
    QStringView host;
    // Index just past the host: either the ":" before the port or the end of the text.
    qsizetype rest;
    // An IP literal has colons of its own, so the port is looked for only after the "]": for
    // "[::1]:80", close is 4 and rest is 5.
    if (hostPort.startsWith(u'[')) {
        const qsizetype close = hostPort.indexOf(u']');
        if (close < 0 || !isIPLiteral(hostPort.sliced(1, close - 1))) return false;
        host = hostPort.first(close + 1);
        rest = close + 1;
        if (rest < hostPort.size() && hostPort[rest] != u':') return false;
    } else {
        rest = hostPort.indexOf(u':');
        if (rest < 0) rest = hostPort.size();
        host = hostPort.first(rest);
        if (!isComponent(host, u"")) return false;
    }
    parts.host = host.toString();
    if (rest < hostPort.size()) {
        // May be empty, as in "h:"; it is still stored so that text() writes the ":" again. The
        // range is left to portNumber.
        const QStringView port = hostPort.sliced(rest + 1);
        for (QChar c : port)
            if (!isDigit(c.unicode())) return false;
        parts.port = port.toString();
    }
    return true;
}

constexpr QStringView pathExtra = u":@/";
// Neither set holds "#", so a second "#" in the text makes parse fail.
constexpr QStringView queryExtra = u":@/?";

}  // namespace

std::optional<UrlParts> UrlParts::parse(QStringView text) {
    UrlParts parts;
    QStringView rest = text;

    // A scheme is letters first and a ":" before any "/", "?" or "#".
    if (!rest.isEmpty() && isAlpha(rest[0].unicode())) {
        qsizetype i = 1;
        while (i < rest.size() && isSchemeChar(rest[i].unicode())) ++i;
        // Without the ":" nothing is cut and the letters stay part of the path. "h:80" reads as
        // scheme "h" and path "80", not as a host and port.
        if (i < rest.size() && rest[i] == u':') {
            parts.scheme = rest.first(i).toString();
            rest = rest.sliced(i + 1);
        }
    }

    // The fragment goes before the query, since a "?" after "#" belongs to the fragment. Both go
    // before the authority is sought, since either may contain "/".
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0) {
        const QStringView fragment = rest.sliced(hash + 1);
        if (!isComponent(fragment, queryExtra)) return std::nullopt;
        parts.fragment = fragment.toString();
        rest = rest.first(hash);
    }
    if (const qsizetype question = rest.indexOf(u'?'); question >= 0) {
        const QStringView query = rest.sliced(question + 1);
        if (!isComponent(query, queryExtra)) return std::nullopt;
        parts.query = query.toString();
        rest = rest.first(question);
    }

    QStringView path = rest;
    if (rest.startsWith(u"//")) {
        const QStringView hierarchy = rest.sliced(2);
        qsizetype slash = hierarchy.indexOf(u'/');
        // With no slash the whole rest is authority and the path is empty; otherwise the path
        // keeps its leading "/".
        if (slash < 0) slash = hierarchy.size();
        if (!parseAuthority(hierarchy.first(slash), parts)) return std::nullopt;
        path = hierarchy.sliced(slash);
    } else if (!parts.scheme) {
        // A relative path's first segment cannot hold ":" (it would read as
        // a scheme).
        const qsizetype slash = path.indexOf(u'/');
        if (path.first(slash < 0 ? path.size() : slash).contains(u':')) return std::nullopt;
    }
    if (!isComponent(path, pathExtra)) return std::nullopt;
    parts.path = path.toString();
    return parts;
}

// Each delimiter is written when its component is present, even if empty, which keeps "h?" apart
// from "h". User, password and port appear only with a host, and a password only with a user.
QString UrlParts::text() const {
    QString out;
    if (scheme) out += *scheme + u':';
    if (host) {
        out += u"//";
        if (user) {
            out += *user;
            if (password) out += u':' + *password;
            out += u'@';
        }
        out += *host;
        if (port) out += u':' + *port;
    }
    out += path;
    if (query) out += u'?' + *query;
    if (fragment) out += u'#' + *fragment;
    return out;
}

// Splits before decoding, so an escaped "%26" or "%3D" stays inside its name or value. Empty
// fields count: "a=1&&b" gives three items, the middle one with an empty name and no value.
QList<UrlParts::QueryItem> UrlParts::queryItems() const {
    QList<QueryItem> items;
    if (!query || query->isEmpty()) return items;
    // The text as written is made only where decoding fails: value_or would
    // make it for every item.
    const auto decodedOrAsWritten = [](QStringView part) {
        if (auto decoded = percentDecoded(part)) return std::move(*decoded);
        return part.toString();
    };
    // Walked in place and counted first: no list of the texts between "&", one allocation.
    items.reserve(query->count(u'&') + 1);
    for (const QStringView field : QStringView(*query).tokenize(u'&')) {
        const qsizetype equals = field.indexOf(u'=');
        if (equals < 0) {
            items.append({decodedOrAsWritten(field), std::nullopt});
        } else {
            items.append({decodedOrAsWritten(field.first(equals)),
                          decodedOrAsWritten(field.sliced(equals + 1))});
        }
    }
    return items;
}

std::optional<UrlParts::QueryItem> UrlParts::firstQueryItem(QStringView name) const {
    // The list is a temporary that lives as long as the loop, so the match can be moved out of it.
    // Names are compared after decoding.
    for (QueryItem& item : queryItems())
        if (item.name == name) return std::move(item);
    return std::nullopt;
}

std::optional<int> UrlParts::portNumber() const {
    if (!port || port->isEmpty()) return std::nullopt;
    int value = 0;
    for (QChar c : *port) {
        value = value * 10 + (c.unicode() - u'0');
        // Tested after each digit, so value never exceeds 65535 * 10 + 9 and cannot overflow. It
        // relies on the port holding digits only, as parse ensures.
        if (value > 65535) return 65536;
    }
    return value;
}

// A zone stays encoded: "[fe80::1%25eth0]" gives "fe80::1%25eth0".
QString UrlParts::bareHost() const {
    if (!host) return {};
    if (host->startsWith(u'[') && host->endsWith(u']')) return host->sliced(1, host->size() - 2);
    return *host;
}

std::optional<QString> UrlParts::decodedPath() const {
    return percentDecoded(path);
}

// Decodes before it looks for the last "/", so an escaped slash separates too: "/a%2Fb" gives "b".
// A path that cannot be decoded is used as written.
QString UrlParts::lastPathComponent() const {
    QString decoded = decodedPath().value_or(path);
    if (decoded.isEmpty()) return {};
    while (decoded.size() > 1 && decoded.endsWith(u'/')) decoded.chop(1);
    if (decoded == u"/") return decoded;
    // Without any "/", lastIndexOf gives -1 and the whole text is returned.
    return decoded.sliced(decoded.lastIndexOf(u'/') + 1);
}

std::optional<QString> UrlParts::percentDecoded(QStringView text) {
    // Most texts hold no "%": they are copied as they are searched.
    QString copy(text.size(), Qt::Uninitialized);
    if (TextKit::copiedUpTo(text, u'%', reinterpret_cast<char16_t*>(copy.data())) == text.size())
        return copy;
    // Bytes are gathered first and decoded together, because one character may span several
    // escapes: "%C3%A9" is a single "é".
    QByteArray bytes;
    bytes.reserve(text.size());
    // Start of the text not yet copied. For "a%20b", the escape at 1 appends "a" and a space and
    // moves this to 4; "b" follows after the loop.
    qsizetype plainStart = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] != u'%') continue;
        if (i + 2 >= n || !isHex(text[i + 1].unicode()) || !isHex(text[i + 2].unicode()))
            return std::nullopt;
        bytes += text.sliced(plainStart, i - plainStart).toUtf8();
        bytes += char(hexValue(text[i + 1].unicode()) * 16 + hexValue(text[i + 2].unicode()));
        i += 2;
        plainStart = i + 1;
    }
    bytes += text.sliced(plainStart).toUtf8();
    return Utf8::decode(bytes);
}

// A "%" is in none of the sets, so it becomes "%25" and text already encoded would be encoded
// twice. The user set leaves out ":", which would otherwise start a password.
QString UrlParts::percentEncoded(QStringView text, Allowed allowed) {
    QStringView extra;
    switch (allowed) {
        case Allowed::user:
            extra = u"!$&'()*+,;=";
            break;
        case Allowed::host:
            extra = u"!$&'()*+,;=";
            break;
        case Allowed::query:
            extra = u"!$&'()*+,;=:@/?";
            break;
        case Allowed::queryValue:
            // Lacks the "&", "+" and "=" of the query set: a bare "&" would start a new item, and
            // form decoders read "+" as a space.
            extra = u"!$'()*,;:@/?";
            break;
        case Allowed::fragment:
            extra = u"!$&'()*+,;=:@/?";
            break;
    }
    static constexpr char digits[] = "0123456789ABCDEF";
    QString out;
    const QByteArray bytes = text.toUtf8();
    out.reserve(bytes.size());
    for (const char b : bytes) {
        // Plain char may be signed; a negative value shifted below would index outside the digits.
        const auto byte = static_cast<unsigned char>(b);
        if (byte < 0x80 && (isUnreserved(byte) || extra.contains(QChar(byte)))) {
            out += QChar(byte);
        } else {
            out += u'%';
            out += QChar(digits[byte >> 4]);
            out += QChar(digits[byte & 0xF]);
        }
    }
    return out;
}

}  // namespace quelt
