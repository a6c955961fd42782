// The wire between the application and the tunnel service (vesk-tunneld):
// one JSON object per line each way, over the service's local socket.
//
//   {"op":"version"}                   → {"ok":true,"version":N,"build":hex}
//   {"op":"load"}                      → {"ok":true,"configurations":[settings...]}
//   {"op":"save","settings":{...}}     → {"ok":true}
//   {"op":"start","options":{"config":…,"pinned":…,"games":…}} → {"ok":true}
//   {"op":"stop"}                      → {"ok":true}
//   {"op":"stop","restart":true}       → {"ok":true}  (the lock stays for the start that follows)
//   {"op":"status"}                    → {"ok":true,"status":N,"connectedDate":ms|null}
//   {"op":"watch"}                     → the same, then {"event":"status",…} on every change
//   {"op":"message","data":"{\"ask\":\"observatory\"}"} → {"ok":true,"data":answer text}
//
// A refused request is {"ok":false,"error":{"domain","code","description"}}.
// Both sides build and read every line here, what a request carries and
// what an answer carries beside "ok" as typed records, so a name spelled
// differently on one side cannot silently stop a request or an answer. A
// record with a field missing or of another type is refused with the
// field's name.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringView>

#include "RawValue.h"
#include "base/JsonRecord.h"

#include <array>
#include <expected>
#include <optional>
#include <tuple>

namespace quelt::TunnelWire {

// The protocol's version. Which program answers is told apart by its build
// (VersionReport), not by this number. Version 2: a restart's stop holds the
// lock across the service's own restart too (the service that follows holds
// on); a service of version 1 may take that stop for the user's.
inline constexpr int protocolVersion = 2;
// The oldest version whose answer tells the service's build.
inline constexpr int buildsToldSince = 1;
// The first version that holds a restart's stop across its own restart.
inline constexpr int holdsAcrossRestartsSince = 2;

// A request or an answer is at most a few megabytes (a core configuration);
// a line past this is not one.
inline constexpr qint64 maxLine = 8 * 1024 * 1024;
// An answer of the service: a status, the settings or an observatory answer.
inline constexpr qint64 maxAnswer = 4 * 1024 * 1024;
// A pushed status event.
inline constexpr qint64 maxEvent = 64 * 1024;

enum class Operation { version, load, save, start, stop, status, watch, message };
std::optional<Operation> operationOf(const QJsonObject& request);

// The system's VPN status numbers, as the service sends them and the
// application's tunnel session reads them; `invalid` is "no service to ask".
// The service never reports `reasserting`, which another system's tunnel
// may. Plain numbers rather than a closed set: a reader meets whatever
// number arrives and maps every other value (6 and above, or negative)
// itself. A type that holds a status takes the names by deriving from
// StatusNames (TunnelSession::connected).
struct StatusNames {
    enum Status : int {
        invalid = 0,
        disconnected = 1,
        connecting = 2,
        connected = 3,
        reasserting = 4,
        disconnecting = 5,
    };
};
using Status = StatusNames::Status;

}  // namespace quelt::TunnelWire

namespace quelt::JsonRecord {

// A status travels as its number, whatever number it is.
template <>
struct Value<TunnelWire::Status> {
    static QJsonValue write(TunnelWire::Status v) { return int(v); }
    static std::expected<TunnelWire::Status, Place> read(const QJsonValue& v) {
        const std::optional<int> n = StoredForm::integer<int>(v);
        if (!n) return std::unexpected(Place());
        return TunnelWire::Status(*n);
    }
};

}  // namespace quelt::JsonRecord

namespace quelt::TunnelWire {

// The error domain of the service and of the application's installation of it.
inline constexpr QStringView errorDomain = u"VeskTunnelErrorDomain";
enum class ErrorCode : int {
    // Answered by the service.
    badRequest = 1,
    refusedConfiguration = 2,
    noCore = 3,
    notAllowed = 4,
    notConnected = 5,
    interfaceBusy = 6,
    // Told by the application while it installs or reaches the service.
    pkexecMissing = 7,
    installFailed = 8,
    serviceSilent = 9,
    unreachable = 10,
    programMissing = 11,
    // The core is there but someone other than root could replace it.
    unsafeCore = 12,
    // The firewall that keeps traffic in the tunnel cannot be written.
    noFirewall = 13,
    // The system refused the tunnel's interface, its rules or its routes.
    tunnelRefused = 14,
    // The core ended, or never brought the tunnel up.
    coreEnded = 15,
};

// Where the installation puts the service program, in a folder of root's.
inline constexpr QStringView installFolder = u"/usr/local/libexec/vesk";

// The exit codes of the service's installation step (`vesk-tunneld
// --install`, run through pkexec), which the application reads.
enum class InstallExit : int {
    installed = 0,
    notRoot = 1,
    copyFailed = 2,
    coreMissing = 3,
    systemdFailed = 4,
    // The program to install is not the one the application was built with.
    programMismatch = 5,
    // A core that exists but that someone other than root could replace.
    coreUnsafe = 6,
    // The installation folder, or its parent, is a link, or someone other
    // than root owns it or may write it.
    folderUnsafe = 7,
};

// The one tunnel configuration the application keeps with the service (a
// save's "settings", each of a load's "configurations").
struct Settings {
    // An on-demand rule. There is one kind: connect, matching every network
    // interface (keep the tunnel up whenever any network is there).
    enum class OnDemandRule { connect };

    // Whether the configuration's protocol is a tunnel-provider protocol;
    // only such a configuration carries a provider bundle identifier.
    bool tunnelProvider = false;
    // The tunnel extension that runs the tunnel ("app.quelt.mac.tunnel").
    QString providerBundleIdentifier;
    QString serverAddress;
    bool disconnectOnSleep = false;
    // The name the system shows for the tunnel.
    QString localizedDescription;
    bool enabled = false;
    bool onDemandEnabled = false;
    QList<OnDemandRule> onDemandRules;

    // Whether the settings ask to keep the tunnel connected.
    bool keepsOn() const { return onDemandEnabled && !onDemandRules.isEmpty(); }

    static constexpr auto fields() {
        using JsonRecord::field;
        return std::tuple{field(&Settings::tunnelProvider, "tunnelProvider"),
                          field(&Settings::providerBundleIdentifier, "providerBundleIdentifier"),
                          field(&Settings::serverAddress, "serverAddress"),
                          field(&Settings::disconnectOnSleep, "disconnectOnSleep"),
                          field(&Settings::localizedDescription, "localizedDescription"),
                          field(&Settings::enabled, "enabled"),
                          field(&Settings::onDemandEnabled, "onDemandEnabled"),
                          field(&Settings::onDemandRules, "onDemandRules")};
    }
    bool operator==(const Settings&) const = default;
};

// A start's options, texts as the application sends them: the core
// configuration, the pinned entrance's tag (empty or missing when none) and
// "1" when the games route is on.
struct StartOptions {
    QString config;
    std::optional<QString> pinned;
    std::optional<QString> games;

    static constexpr auto fields() {
        using JsonRecord::field;
        return std::tuple{field(&StartOptions::config, "config"),
                          field(&StartOptions::pinned, "pinned"),
                          field(&StartOptions::games, "games")};
    }
    bool operator==(const StartOptions&) const = default;
};

// Why the application stops the tunnel. The user's stop gives the network
// back. A restart's stop is the application's own, made in order to start
// again at once (a server picked, the games switch, a replaced setup): the
// service ends the core but keeps the lock standing, so nothing leaves
// around the tunnel until the next start is up, the user stops, or keep-on
// is turned off. A service that does not know the member stops as the user
// does.
enum class StopFor { user, restart };

struct StopOptions {
    // Missing for the user's stop.
    std::optional<bool> restart;

    static constexpr auto fields() {
        using JsonRecord::field;
        return std::tuple{field(&StopOptions::restart, "restart")};
    }
    bool operator==(const StopOptions&) const = default;
};

// The build a program file is, as VersionReport names it: the SHA-256 (hex)
// of its bytes; nothing when it cannot be read.
std::optional<QString> programBuild(const QString& path);

// What refused a request: the name of its missing or mistyped member
// ("settings.enabled").
using Refused = QString;

// --- Requests --------------------------------------------------------------

QJsonObject request(Operation operation);
QJsonObject saveRequest(const Settings& settings);
QJsonObject startRequest(const StartOptions& options);
QJsonObject messageRequest(const QByteArray& data);
QJsonObject stopRequest(StopFor why);

// What a request carries beside its operation.
std::expected<Settings, Refused> settingsOf(const QJsonObject& request);
std::expected<StartOptions, Refused> optionsOf(const QJsonObject& request);
std::optional<QString> dataOf(const QJsonObject& request);
// Refused with the member's name when "restart" is there but not a boolean.
std::expected<StopFor, Refused> stopOf(const QJsonObject& request);

// --- Answers ---------------------------------------------------------------

// What an accepted answer carries beside "ok", one record for each kind.

// A version's: what the service tells of itself: the protocol it speaks and which build
// of the program it is, the SHA-256 (hex) of its own program file. A
// service older than the build leaves it out; the application counts that
// as another build.
struct VersionReport {
    int version = 0;
    std::optional<QString> build;

    static constexpr auto fields() {
        using JsonRecord::field;
        return std::tuple{field(&VersionReport::version, "version"),
                          field(&VersionReport::build, "build")};
    }
    bool operator==(const VersionReport&) const = default;
};

// A load's: the configuration kept, or none.
struct LoadAnswer {
    QList<Settings> configurations;

    static constexpr auto fields() {
        using JsonRecord::field;
        return std::tuple{field(&LoadAnswer::configurations, "configurations")};
    }
    bool operator==(const LoadAnswer&) const = default;
};

// A status's, and a watch's events: the date (milliseconds since 1970) is
// sent, null when there is none, and only while connected. A tunnel held
// closed for a reason of the system's (its firewall cannot be written)
// carries that reason, a sentence for the user; so does a tunnel the
// service ended without being asked (its core ended, its routes were
// refused), until the next start or stop; otherwise it is left out.
struct StatusReport {
    Status status = Status::invalid;
    std::optional<qint64> connectedMs;
    // Given where there is one: a status without it reads as before.
    std::optional<QString> reason = std::nullopt;

    static constexpr auto fields() {
        using JsonRecord::field;
        return std::tuple{field(&StatusReport::status, "status"),
                          JsonRecord::nullableField(&StatusReport::connectedMs, "connectedDate"),
                          field(&StatusReport::reason, "reason")};
    }
    bool operator==(const StatusReport&) const = default;
};

// A message's: the core's answer text.
struct DataAnswer {
    QString data;

    static constexpr auto fields() {
        using JsonRecord::field;
        return std::tuple{field(&DataAnswer::data, "data")};
    }
    bool operator==(const DataAnswer&) const = default;
};

// What a refused answer ("ok" false) carries under "error".
struct Refusal {
    QString domain;
    qint64 code = 0;
    QString description;

    static constexpr auto fields() {
        using JsonRecord::field;
        return std::tuple{field(&Refusal::domain, "domain"), field(&Refusal::code, "code"),
                          field(&Refusal::description, "description")};
    }
    bool operator==(const Refusal&) const = default;
};

struct RefusalAnswer {
    Refusal error;

    static constexpr auto fields() {
        using JsonRecord::field;
        return std::tuple{field(&RefusalAnswer::error, "error")};
    }
    bool operator==(const RefusalAnswer&) const = default;
};

QJsonObject accepted();
// An accepted answer with `fields` beside "ok".
QJsonObject accepted(const QJsonObject& fields);

// An accepted answer carrying `record`.
template <JsonRecord::Record R>
QJsonObject answer(const R& record) {
    return accepted(JsonRecord::encode(record));
}

// The record an answer carries, whether accepted or not; refused with the
// name of its missing or mistyped member ("error.code").
template <JsonRecord::Record R>
std::expected<R, Refused> answerOf(const QJsonObject& answer) {
    return JsonRecord::decode<R>(answer);
}

QJsonObject refusal(ErrorCode code, const QString& description);
QJsonObject statusAnswer(const StatusReport& report);
QJsonObject statusEvent(const StatusReport& report);
// `build` as VersionReport names it; nothing leaves it out.
QJsonObject versionAnswer(const std::optional<QString>& build);
QJsonObject loadAnswer(const QList<Settings>& configurations);
QJsonObject dataAnswer(const QString& data);

bool isAccepted(const QJsonObject& answer);
// The refusal an answer carries: nothing for an accepted answer or a refusal
// that is not the whole record.
std::optional<Refusal> refusalOf(const QJsonObject& answer);
// The status of an answer or event: nothing without a numeric status.
std::optional<StatusReport> statusOf(const QJsonObject& answer);
std::expected<VersionReport, Refused> versionOf(const QJsonObject& answer);
std::optional<QString> answerDataOf(const QJsonObject& answer);
std::expected<QList<Settings>, Refused> configurationsOf(const QJsonObject& answer);

// One object as one line; nothing when the line is not a JSON object.
QByteArray line(const QJsonObject& object);
std::optional<QJsonObject> objectOf(const QByteArray& line);

}  // namespace quelt::TunnelWire

namespace quelt {

template <>
struct RawTexts<TunnelWire::Settings::OnDemandRule> {
    using Rule = TunnelWire::Settings::OnDemandRule;
    static constexpr std::array table{RawText<Rule>{Rule::connect, "connect"}};
};

template <>
struct RawTexts<TunnelWire::Operation> {
    using Operation = TunnelWire::Operation;
    static constexpr std::array table{
        RawText<Operation>{Operation::version, "version"},
        RawText<Operation>{Operation::load, "load"},
        RawText<Operation>{Operation::save, "save"},
        RawText<Operation>{Operation::start, "start"},
        RawText<Operation>{Operation::stop, "stop"},
        RawText<Operation>{Operation::status, "status"},
        RawText<Operation>{Operation::watch, "watch"},
        RawText<Operation>{Operation::message, "message"},
    };
};

}  // namespace quelt
