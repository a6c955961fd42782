// A strict RFC 3986 splitter for links that come from outside (share links,
// setup links). Every component is kept exactly as written: the host keeps
// its letter case, the port stays text until a caller checks it, the query
// stays raw. QUrl lower-cases hosts, refuses ports above 65535 and repairs bad
// text, which would change names, ids and the errors users see; QUrl is only
// for composing a URL that is sent.
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace quelt {

struct UrlParts {
    // Absent components were not written; an empty one was written empty
    // ("https://h/?" has an empty query, "https://h/" none).
    std::optional<QString> scheme;
    std::optional<QString> user;      // percent-encoded, as written
    std::optional<QString> password;  // percent-encoded, as written
    std::optional<QString> host;      // present whenever there is an authority; "[...]" kept
    std::optional<QString> port;      // the digits as written, possibly empty
    QString path;                     // percent-encoded
    std::optional<QString> query;     // raw, without "?"
    std::optional<QString> fragment;  // raw, without "#"

    bool operator==(const UrlParts&) const = default;

    // A URI or a relative reference, or nothing when the text breaks the
    // grammar anywhere (a space, a character outside ASCII, a "%" without two
    // hexadecimal digits, a port that is not digits, a malformed IP literal).
    static std::optional<UrlParts> parse(QStringView text);

    // The components joined back; parse(text)->text() == text.
    QString text() const;

    struct QueryItem {
        QString name;
        std::optional<QString> value;  // absent when the item has no "="
        bool operator==(const QueryItem&) const = default;
    };
    // The query split at "&", each item at its first "=", names and values
    // percent-decoded ("+" stays "+"); a part whose decoded bytes are not
    // UTF-8 is kept as written. No query, or an empty one, has no items.
    QList<QueryItem> queryItems() const;

    // The first item named exactly `name`.
    std::optional<QueryItem> firstQueryItem(QStringView name) const;

    // The port as a number: absent without port digits; a number too long for
    // any port saturates above 65535, so a range check still refuses it.
    std::optional<int> portNumber() const;

    // The host without the brackets of an IP literal.
    QString bareHost() const;

    // The path percent-decoded, or nothing when its bytes are not UTF-8.
    std::optional<QString> decodedPath() const;

    // The last segment of the decoded path, a final "/" ignored: "sub" for
    // "/sub/", "abc" for "/sub/abc/", "/" for "/"; empty for an empty path.
    QString lastPathComponent() const;

    // Percent-decoding that reports what it cannot decode: a "%" without two
    // hexadecimal digits, or bytes that are not UTF-8, give nothing.
    static std::optional<QString> percentDecoded(QStringView text);

    // Characters that may stand unescaped in a component (besides the
    // unreserved ones, which never are escaped).
    enum class Allowed { user, host, query, queryValue, fragment };
    // Every UTF-8 byte of a character not allowed is written as "%XX".
    static QString percentEncoded(QStringView text, Allowed allowed);
};

}  // namespace quelt
