// The share links in a pasted text or a provider's subscription body, plain or
// one Base64 block, read into a de-duplicated list of at most 200 keys. Links
// are found wherever they stand (in prose, in brackets and quotes, several on
// one line), and display names with spaces survive.
#pragma once

#include "links/ShareKey.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <expected>
#include <variant>

namespace quelt {

struct ShareKeys {
    class Failure {
    public:
        enum class Kind { empty, noKeys };

        static Failure empty() { return Failure(Kind::empty); }
        static Failure noKeys() { return Failure(Kind::noKeys); }

        Kind kind() const { return kind_; }
        QString errorDescription() const;
        bool operator==(const Failure&) const = default;

    private:
        explicit Failure(Kind kind) : kind_(kind) {}
        Kind kind_;
    };

    // What reading a text can fail with: the list's own failure, or the
    // failure of the first link that was refused when none was read.
    class Error {
    public:
        Error(Failure failure) : value_(failure) {}  // NOLINT: a failure is an error
        Error(ShareKey::Failure failure) : value_(std::move(failure)) {}  // NOLINT

        const Failure* listFailure() const { return std::get_if<Failure>(&value_); }
        const ShareKey::Failure* keyFailure() const {
            return std::get_if<ShareKey::Failure>(&value_);
        }
        QString errorDescription() const;
        bool operator==(const Error&) const = default;

    private:
        std::variant<Failure, ShareKey::Failure> value_;
    };

    static constexpr int limit = 200;

    QList<ShareKey> keys;  // in the order of their links, each id once
    int skipped = 0;       // links that failed before the list was complete

    bool operator==(const ShareKeys&) const = default;

    static std::expected<ShareKeys, Error> fromParsing(QStringView text);

    // The share links found in a text, in order, each with the sentence
    // around it cut off; empty when there is none.
    static QStringList links(QStringView text);

    // The share text of every key, one per line.
    QString text() const;

private:
    // Where a name's line ends: at its line feed, or before a CR that stands
    // right before it as well, the line read as if the CR were not there.
    enum class LineEnd { lf, crLf };
    // The links as parts of `text`: a link without a name cut where the
    // sentence around it ends, a name where an unbalanced closing bracket
    // does. The blanks around a name stay; the key's reader trims them.
    static QList<QStringView> linkParts(QStringView text, LineEnd lineEnd);
    static QStringView sentenceCut(QStringView link);
};

}  // namespace quelt
