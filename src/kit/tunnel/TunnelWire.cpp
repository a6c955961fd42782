/*
 * Turns requests, answers and status events into JSON objects and those into lines, and back
 * again. On the way out a typed record is encoded and joined by "op" for a request, "ok" for an
 * answer or "event" for a pushed status. On the way in objectOf parses the line, operationOf picks
 * the operation and the matching reader decodes the record. A reader gives back the refused
 * member's name or, where no reason is asked for, an empty optional. No state is kept between
 * calls.
 */
#include "tunnel/TunnelWire.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>

namespace quelt::TunnelWire {

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView opKey = u"op";
constexpr QStringView okKey = u"ok";
constexpr QStringView settingsKey = u"settings";
constexpr QStringView optionsKey = u"options";
constexpr QStringView dataKey = u"data";

// A record (or a list of them) that a message carries under `key`.
template <typename T>
std::expected<T, Refused> recordAt(const QJsonObject& message, QStringView key) {
    std::expected<T, Refused> read = JsonRecord::Value<T>::read(message.value(key));
    // The inner place knows nothing of the key around it, so the key is put in front: "enabled"
    // under "settings" is reported as "settings.enabled".
    if (!read) return std::unexpected(JsonRecord::placeIn(key.toString(), read.error()));
    return read;
}

// What was read, when it was, for a reader that asks for no reason.
template <typename T>
std::optional<T> found(std::expected<T, Refused> read) {
    if (!read) return std::nullopt;
    return std::move(*read);
}

// The one member of an answer's record a reader asks for.
template <typename R, typename T>
std::expected<T, Refused> memberOf(const QJsonObject& answer, T R::*member) {
    std::expected<R, Refused> read = answerOf<R>(answer);
    if (!read) return std::unexpected(read.error());
    return std::move(*read).*member;
}

// The date goes only with a connected status.
StatusReport dated(const StatusReport& report) {
    // A report that is connecting but still holds connectedMs 5000 goes out without the date, so
    // callers need not clear it themselves.
    return {report.status, report.status == Status::connected ? report.connectedMs : std::nullopt,
            report.reason};
}

QJsonObject withOp(Operation operation, QStringView key, const QJsonValue& value) {
    return {{opKey.toString(), quelt::rawValue(operation)}, {key.toString(), value}};
}

}  // namespace

std::optional<QString> programBuild(const QString& path) {
    QFile program(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData reads the file to its end and returns false on a read error, so the hash of a partly
    // read file is not returned.
    if (!program.open(QIODevice::ReadOnly) || !hash.addData(&program)) return std::nullopt;
    return QString::fromLatin1(hash.result().toHex());
}

std::optional<Operation> operationOf(const QJsonObject& request) {
    const QJsonValue op = request.value(opKey);
    if (!op.isString()) return std::nullopt;
    return fromRawValue<Operation>(op.toString());
}

QJsonObject request(Operation operation) {
    return {{opKey.toString(), quelt::rawValue(operation)}};
}

QJsonObject saveRequest(const Settings& settings) {
    return withOp(Operation::save, settingsKey, JsonRecord::encode(settings));
}

QJsonObject startRequest(const StartOptions& options) {
    return withOp(Operation::start, optionsKey, JsonRecord::encode(options));
}

QJsonObject messageRequest(const QByteArray& data) {
    // The bytes travel as a JSON string and must be UTF-8 text; invalid sequences would arrive as
    // replacement characters.
    return withOp(Operation::message, dataKey, QString::fromUtf8(data));
}

QJsonObject stopRequest(StopFor why) {
    QJsonObject out = request(Operation::stop);
    if (why == StopFor::restart) {
        // The option goes beside "op", not in an object of its own, because stopOf decodes the
        // request itself. A user's stop stays a plain {"op":"stop"}.
        const QJsonObject options = JsonRecord::encode(StopOptions{true});
        for (auto it = options.begin(); it != options.end(); ++it) out.insert(it.key(), it.value());
    }
    return out;
}

std::expected<StopFor, Refused> stopOf(const QJsonObject& request) {
    const std::expected<StopOptions, Refused> read = JsonRecord::decode<StopOptions>(request);
    if (!read) return std::unexpected(read.error());
    // A missing "restart" and an explicit false both mean the user's stop.
    return read->restart.value_or(false) ? StopFor::restart : StopFor::user;
}

std::expected<Settings, Refused> settingsOf(const QJsonObject& request) {
    return recordAt<Settings>(request, settingsKey);
}

std::expected<StartOptions, Refused> optionsOf(const QJsonObject& request) {
    return recordAt<StartOptions>(request, optionsKey);
}

std::optional<QString> dataOf(const QJsonObject& request) {
    return found(recordAt<QString>(request, dataKey));
}

QJsonObject accepted() {
    return {{okKey.toString(), true}};
}

QJsonObject accepted(const QJsonObject& fields) {
    QJsonObject out = fields;
    // Inserted last, so that a field named "ok" cannot override the acceptance.
    out.insert(okKey.toString(), true);
    return out;
}

QJsonObject refusal(ErrorCode code, const QString& description) {
    QJsonObject out =
        JsonRecord::encode(RefusalAnswer{{errorDomain.toString(), qint64(code), description}});
    out.insert(okKey.toString(), false);
    return out;
}

QJsonObject statusAnswer(const StatusReport& report) {
    return answer(dated(report));
}

QJsonObject statusEvent(const StatusReport& report) {
    QJsonObject event = JsonRecord::encode(dated(report));
    // An event has no "ok", so isAccepted is false for it; statusOf reads it all the same, since
    // it does not look at "ok".
    event.insert(u"event"_s, u"status"_s);
    return event;
}

QJsonObject versionAnswer(const std::optional<QString>& build) {
    return answer(VersionReport{protocolVersion, build});
}

QJsonObject loadAnswer(const QList<Settings>& configurations) {
    return answer(LoadAnswer{configurations});
}

QJsonObject dataAnswer(const QString& data) {
    return answer(DataAnswer{data});
}

bool isAccepted(const QJsonObject& answer) {
    // Only a boolean true counts; a missing "ok" or the text "true" is not an acceptance.
    return answer.value(okKey) == true;
}

std::optional<Refusal> refusalOf(const QJsonObject& answer) {
    if (isAccepted(answer)) return std::nullopt;
    return found(memberOf(answer, &RefusalAnswer::error));
}

std::optional<StatusReport> statusOf(const QJsonObject& answer) {
    return found(answerOf<StatusReport>(answer));
}

std::expected<VersionReport, Refused> versionOf(const QJsonObject& answer) {
    return answerOf<VersionReport>(answer);
}

std::optional<QString> answerDataOf(const QJsonObject& answer) {
    if (!isAccepted(answer)) return std::nullopt;
    return found(memberOf(answer, &DataAnswer::data));
}

std::expected<QList<Settings>, Refused> configurationsOf(const QJsonObject& answer) {
    // "ok" is not checked here: what refusal() builds has no "configurations" and fails to decode.
    return memberOf(answer, &LoadAnswer::configurations);
}

QByteArray line(const QJsonObject& object) {
    // Compact output holds no raw line break, as those inside strings are escaped, so the one
    // added here marks the object's end.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<QJsonObject> objectOf(const QByteArray& line) {
    // Malformed text gives a null document, which is not an object, and a top-level array is
    // turned away likewise.
    const QJsonDocument document = QJsonDocument::fromJson(line);
    return document.isObject() ? std::optional(document.object()) : std::nullopt;
}

}  // namespace quelt::TunnelWire
