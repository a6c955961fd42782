// One proxy share link ("vless://…", "vmess://…", "trojan://…", "ss://…",
// "socks://…") read into a normalised link, a display name, the server and a
// stable id. Only what a working setup needs is checked; the rest of the link
// (path, password part, other query items) travels unchanged to the tunnel
// side inside `link`.
#pragma once

#include "RawValue.h"
#include "base/UrlParts.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <array>
#include <expected>

class QJsonObject;

namespace quelt {

struct ShareKey {
    enum class Kind { vless, vmess, trojan, shadowsocks, socks };

    class Failure {
    public:
        enum class Kind { unsupported, notAKey, incomplete, plugin };

        static Failure unsupported(QString what) { return {Kind::unsupported, std::move(what)}; }
        static Failure notAKey() { return {Kind::notAKey, {}}; }
        static Failure incomplete() { return {Kind::incomplete, {}}; }
        static Failure plugin() { return {Kind::plugin, {}}; }

        Kind kind() const { return kind_; }
        // What is not supported: a scheme, "Kind · transport" or
        // "Shadowsocks · method"; empty for the other kinds.
        const QString& payload() const { return payload_; }
        QString errorDescription() const;
        bool operator==(const Failure&) const = default;

    private:
        Failure(Kind kind, QString payload) : kind_(kind), payload_(std::move(payload)) {}
        Kind kind_;
        QString payload_;
    };

    QString id;  // "k-" and 12 lower-case hexadecimal digits
    Kind kind = Kind::vless;
    QString name;  // never empty
    QString host;  // without the brackets of an IPv6 literal
    int port = 0;  // 1...65535
    QString detail;
    QString link;  // normalised, without the "#" name

    bool operator==(const ShareKey&) const = default;

    static std::expected<ShareKey, Failure> fromParsing(QStringView text);

    // A link read and checked exactly as fromParsing reads it, kept in the
    // parts it was split into, without the id and the display text: what a
    // reader that builds on the link's parts needs (the tunnel service).
    struct Parsed {
        Kind kind = Kind::vless;
        QString name;                      // never empty
        QString host;                      // without the brackets of an IPv6 literal
        int port = 0;                      // 1...65535
        QString link;                      // normalised, without the "#" name
        UrlParts url;                      // `link` split
        QList<UrlParts::QueryItem> items;  // the query of `link`, split

        // The first value of the query item `name`, empty when absent.
        QString item(QStringView name) const;
        // Whether the link asks to skip the check of the server's
        // certificate ("allowInsecure=1", "insecure=1"). Many links carry
        // it by habit; the tunnel checks the certificate all the same.
        bool asksToSkipCertificateCheck() const;
    };
    static std::expected<Parsed, Failure> parse(QStringView text);

    // The key as one line that fromParsing reads back: link, "#", the name
    // percent-encoded for a fragment.
    QString shareText() const;

    // The scheme a kind is written with ("ss" for shadowsocks).
    static QString scheme(Kind kind);
    static QString displayName(Kind kind);

    static const QSet<QString>& knownButUnsupported();
    static const QSet<QString>& removedTransports();
    static const QSet<QString>& ciphers();

private:
    struct VmessLink {
        QString link;
        QString name;
    };
    static std::optional<Kind> kindOf(QStringView lowerScheme);
    static std::expected<QString, Failure> shadowsocksLink(const QString& link);
    static QString socksLink(const QString& link);
    static std::expected<void, Failure> checkCipher(QStringView credentials);
    static std::expected<VmessLink, Failure> vmessLink(const QJsonObject& body);
    static QString detailKind(Kind kind, QStringView network, QStringView security);
};

template <>
struct RawTexts<ShareKey::Kind> {
    static constexpr std::array table{
        RawText<ShareKey::Kind>{ShareKey::Kind::vless, "vless"},
        RawText<ShareKey::Kind>{ShareKey::Kind::vmess, "vmess"},
        RawText<ShareKey::Kind>{ShareKey::Kind::trojan, "trojan"},
        RawText<ShareKey::Kind>{ShareKey::Kind::shadowsocks, "shadowsocks"},
        RawText<ShareKey::Kind>{ShareKey::Kind::socks, "socks"},
    };
};

}  // namespace quelt
