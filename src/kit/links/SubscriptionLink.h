// A setup link: the https address the user's setup is fetched from, either a
// link of the service's own hosts ("/sub/" and the user's token) or another
// provider's subscription link. It is only ever made by the readers below, so
// its scheme is https and its host is not empty.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

#include <expected>
#include <optional>

namespace quelt {

class SubscriptionLink {
public:
    class Failure {
    public:
        enum class Kind { empty, notALink, notSecure, invite };

        static Failure empty() { return Failure(Kind::empty); }
        static Failure notALink() { return Failure(Kind::notALink); }
        static Failure notSecure() { return Failure(Kind::notSecure); }
        static Failure invite() { return Failure(Kind::invite); }

        Kind kind() const { return kind_; }
        QString errorDescription() const;
        bool operator==(const Failure&) const = default;

    private:
        explicit Failure(Kind kind) : kind_(kind) {}
        Kind kind_;
    };

    // What the user typed or pasted: the link alone, the link inside other
    // words, or "quelt://add?url=" and a link.
    static std::expected<SubscriptionLink, Failure> fromParsing(QStringView text);

    // A pasteboard text, taken only when it is exactly a setup link of the
    // service's clipboard hosts; anything else gives nothing, silently.
    static std::optional<SubscriptionLink> fromClipboard(QStringView text);

    // The candidate links in a text, in order, edge punctuation stripped.
    static QStringList embeddedLinks(QStringView text);

    // An invite link of the service ("/i/" and more), which is no setup.
    static bool isInvite(QStringView text);

    // "/sub/" and 1 to 128 ASCII letters, digits, "_" or "-" (the
    // percent-encoded form of a path).
    static bool isSetupPath(QStringView path);

    // ".,;:!?)]}": stripped from both ends of a text and of a found link.
    static constexpr QStringView edgePunctuation = u".,;:!?)]}";

    // The link composed for sending.
    const QUrl& url() const { return url_; }
    // The link as read, every component as written.
    const QString& text() const { return text_; }
    // The host as written (percent-escapes and letter case kept).
    QString host() const;
    bool isOurs() const;
    // The user's token in a link of the service; nothing for other links.
    std::optional<QString> bearer() const;

    bool operator==(const SubscriptionLink&) const = default;

private:
    SubscriptionLink(QString text, QUrl url) : text_(std::move(text)), url_(std::move(url)) {}
    static std::expected<SubscriptionLink, Failure> fromExactly(QStringView text, bool embedded);

    QString text_;
    QUrl url_;
};

}  // namespace quelt
