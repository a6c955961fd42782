#include "service/ClientIdentity.h"

#include <QFile>
#include <QNetworkRequest>

#include <sys/utsname.h>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace quelt {

namespace {

// A header value must stay on one line: a DMI name ends in a line break, and
// a control character inside a model would break the request.
QString withoutControls(QString text) {
    text.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    return text;
}

bool hasControls(QStringView text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

// The bytes up to the first zero byte (all of them when there is none),
// decoded as UTF-8 with invalid sequences replaced.
QString untilZero(QByteArrayView bytes) {
    const qsizetype zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero >= 0 ? bytes.first(zero) : bytes);
}

}  // namespace

ClientIdentity::SystemFacts::Version ClientIdentity::SystemFacts::releaseVersion(
    QByteArrayView release) {
    // "6.1.0-18-amd64": the leading numbers, the rest ignored.
    Version version;
    int* parts[] = {&version.major, &version.minor, &version.patch};
    const qsizetype n = release.size();
    qsizetype i = 0;
    const auto digit = [&] { return i < n && release[i] >= '0' && release[i] <= '9'; };
    for (int* part : parts) {
        long long value = 0;
        bool any = false;
        while (digit()) {
            if (value < 100'000'000) value = value * 10 + (release[i] - '0');
            any = true;
            ++i;
        }
        if (!any) break;
        *part = int(value);
        if (i >= n || release[i] != '.') break;
        ++i;
    }
    return version;
}

ClientIdentity::SystemFacts ClientIdentity::SystemFacts::current() {
    SystemFacts facts;
    facts.osVersion = [] {
        struct utsname name;
        std::memset(&name, 0, sizeof name);
        if (uname(&name) != 0) return Version{};
        return releaseVersion(QByteArrayView(name.release, qsizetype(sizeof name.release)));
    };
    // "hw.model" is a macOS system value; elsewhere the query fails.
    facts.hwModelSize = [] { return std::optional<qint64>(); };
    facts.hwModel = [](qint64) { return std::optional<QByteArray>(); };
    facts.unameMachine = [] {
        struct utsname name;
        std::memset(&name, 0, sizeof name);
        uname(&name);
        return QByteArray(name.machine, qsizetype(sizeof name.machine));
    };
    facts.dmiProductName = []() -> std::optional<QByteArray> {
        QFile file(u"/sys/class/dmi/id/product_name"_s);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return file.read(256);
    };
    return facts;
}

ClientIdentity::ClientIdentity(QString appVersion, QString build, InstallID installID,
                               Platform platform, const SystemFacts& facts)
    : hwid(std::move(installID)),
      appVersion(std::move(appVersion)),
      build(std::move(build)),
      platform(platform) {
    const SystemFacts::Version version =
        facts.osVersion ? facts.osVersion() : SystemFacts::Version{};
    osVersion = QString::number(version.major) + u'.' + QString::number(version.minor);
    switch (platform) {
        case Platform::iOS:
            deviceModel = phoneModel(facts);
            break;
        case Platform::macOS:
            deviceModel = macModel(facts);
            break;
        case Platform::linux:
            deviceModel = pcModel(facts);
            break;
    }
    userAgent = u"quelt/"_s + this->appVersion + u" ("_s + word(platform) + u' ' + osVersion +
                u"; "_s + deviceModel + u") xray/"_s + coreVersion.toString() + u" build/"_s +
                this->build;
}

ClientIdentity::ClientIdentity(QString appVersion, QString build, const QString& installID,
                               Platform platform, const SystemFacts& facts)
    : ClientIdentity(std::move(appVersion), std::move(build),
                     InstallID([installID] { return std::optional<QString>(installID); }), platform,
                     facts) {}

std::optional<QString> ClientIdentity::installID() const {
    if (!hwid) return std::nullopt;
    return hwid();
}

void ClientIdentity::apply(QNetworkRequest& request) const {
    request.setRawHeader("User-Agent", userAgent.toUtf8());
    const std::optional<QString> id = installID();
    // A null QByteArray removes the header; an empty one would send it empty.
    // The identifier comes from the keychain or the app group's settings
    // file, and Qt sends a header value as it stands: one with a line break
    // (or any control character) would add headers of its own, so it is not
    // sent at all.
    const bool sendable = id && !id->isEmpty() && !hasControls(*id);
    request.setRawHeader("x-hwid", sendable ? id->toUtf8() : QByteArray());
    request.setRawHeader("x-device-model", deviceModel.toUtf8());
    request.setRawHeader("x-device-os", deviceOS(platform).toUtf8());
    request.setRawHeader("x-ver-os", osVersion.toUtf8());
}

QString ClientIdentity::word(Platform platform) {
    switch (platform) {
        case Platform::iOS:
            return u"ios"_s;
        case Platform::macOS:
            return u"macos"_s;
        case Platform::linux:
            return u"linux"_s;
    }
    return {};
}

QString ClientIdentity::deviceOS(Platform platform) {
    switch (platform) {
        case Platform::iOS:
            return u"iOS"_s;
        case Platform::macOS:
            return u"macOS"_s;
        case Platform::linux:
            return u"Linux"_s;
    }
    return {};
}

QString ClientIdentity::macModel(const SystemFacts& facts) {
    const std::optional<qint64> size = facts.hwModelSize ? facts.hwModelSize() : std::nullopt;
    if (!size || *size <= 0) return u"Mac"_s;
    const std::optional<QByteArray> buffer = facts.hwModel ? facts.hwModel(*size) : std::nullopt;
    if (!buffer) return u"Mac"_s;
    // Never past the size that was asked for, even if the query gave more.
    const QString model = withoutControls(
        untilZero(QByteArrayView(*buffer).first(std::min<qint64>(buffer->size(), *size))));
    return model.isEmpty() ? u"Mac"_s : model;
}

QString ClientIdentity::phoneModel(const SystemFacts& facts) {
    const QByteArray machine = facts.unameMachine ? facts.unameMachine() : QByteArray();
    const QString model = withoutControls(untilZero(machine));
    return model.isEmpty() ? u"iPhone"_s : model;
}

QString ClientIdentity::pcModel(const SystemFacts& facts) {
    const std::optional<QByteArray> name =
        facts.dmiProductName ? facts.dmiProductName() : std::nullopt;
    const QString model = name ? withoutControls(untilZero(*name)) : QString();
    return model.isEmpty() ? u"PC"_s : model;
}

}  // namespace quelt
