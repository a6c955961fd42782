// The client as the service sees it: a User-Agent built once from the
// application's version and build, the platform, the operating-system version,
// the device model and the proxy core's version, plus identity headers that
// carry the install identifier, the model, the platform and the OS version.
// Every request to the service gets the five headers through apply().
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

class QNetworkRequest;

namespace quelt {

struct ClientIdentity {
    enum class Platform { iOS, macOS, linux };

    // What the running system tells about itself. The real facts come from
    // current(); tests inject their own so every platform's rules can be
    // checked on any machine.
    struct SystemFacts {
        struct Version {
            int major = 0;
            int minor = 0;
            int patch = 0;
        };
        // The operating system's version as the process sees it.
        std::function<Version()> osVersion;
        // macOS "hw.model": the size query (nothing when it fails), then the
        // fill of a zero-filled buffer of that size (nothing when it fails).
        std::function<std::optional<qint64>()> hwModelSize;
        std::function<std::optional<QByteArray>(qint64 size)> hwModel;
        // The machine field of the kernel's system record (uname), as filled
        // into a zero-filled 256-byte field.
        std::function<QByteArray()> unameMachine;
        // The DMI product name (Linux), nothing when unreadable.
        std::function<std::optional<QByteArray>()> dmiProductName;

        static SystemFacts current();
        // The leading numbers of a kernel release text ("6.1.0-18-amd64"),
        // read up to its first zero byte or its end.
        static Version releaseVersion(QByteArrayView release);
    };

    using InstallID = std::function<std::optional<QString>()>;

    QString userAgent;
    // Called anew for every request and from any thread, so a change of the
    // identifier reaches the next request.
    InstallID hwid;
    QString deviceModel;
    QString osVersion;
    QString appVersion;
    QString build;
    Platform platform = Platform::linux;

    static constexpr QStringView coreVersion = u"26.9.9";

    ClientIdentity(QString appVersion, QString build, InstallID installID, Platform platform,
                   const SystemFacts& facts = SystemFacts::current());
    // The same with an identifier that never changes.
    ClientIdentity(QString appVersion, QString build, const QString& installID, Platform platform,
                   const SystemFacts& facts = SystemFacts::current());

    std::optional<QString> installID() const;

    // Sets "User-Agent", "x-hwid", "x-device-model", "x-device-os" and
    // "x-ver-os", replacing what the request carried. An absent or empty
    // identifier, or one with a control character, removes "x-hwid": no
    // empty identifier is ever sent, nor one that would break the header.
    void apply(QNetworkRequest& request) const;

    // The User-Agent's word and the "x-device-os" value of a platform.
    static QString word(Platform platform);
    static QString deviceOS(Platform platform);

private:
    static QString macModel(const SystemFacts& facts);
    static QString phoneModel(const SystemFacts& facts);
    static QString pcModel(const SystemFacts& facts);
};

}  // namespace quelt
