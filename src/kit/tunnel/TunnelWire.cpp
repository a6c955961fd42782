#include "tunnel/TunnelWire.h"

#include "base/Numbers.h"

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
constexpr QStringView configurationsKey = u"configurations";

// A record (or a list of them) that a message carries under `key`.
template <typename T>
std::expected<T, Refused> recordAt(const QJsonObject& message, QStringView key) {
    std::expected<T, Refused> read = JsonRecord::Value<T>::read(message.value(key));
    if (!read) return std::unexpected(JsonRecord::placeIn(key.toString(), read.error()));
    return read;
}

QJsonObject withOp(Operation operation, QStringView key, const QJsonValue& value) {
    return {{opKey.toString(), quelt::rawValue(operation)}, {key.toString(), value}};
}

}  // namespace

std::optional<QString> programBuild(const QString& path) {
    QFile program(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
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
    return withOp(Operation::message, dataKey, QString::fromUtf8(data));
}

std::expected<Settings, Refused> settingsOf(const QJsonObject& request) {
    return recordAt<Settings>(request, settingsKey);
}

std::expected<StartOptions, Refused> optionsOf(const QJsonObject& request) {
    return recordAt<StartOptions>(request, optionsKey);
}

std::optional<QString> dataOf(const QJsonObject& request) {
    const QJsonValue data = request.value(dataKey);
    return data.isString() ? std::optional(data.toString()) : std::nullopt;
}

QJsonObject accepted() {
    return {{okKey.toString(), true}};
}

QJsonObject accepted(const QJsonObject& fields) {
    QJsonObject out = fields;
    out.insert(okKey.toString(), true);
    return out;
}

QJsonObject refusal(ErrorCode code, const QString& description) {
    return {{okKey.toString(), false},
            {u"error"_s, QJsonObject{{u"code"_s, int(code)},
                                     {u"description"_s, description},
                                     {u"domain"_s, errorDomain.toString()}}}};
}

QJsonObject statusAnswer(const StatusReport& report) {
    const bool dated = report.status == Status::connected && report.connectedMs;
    return accepted({{u"connectedDate"_s,
                      dated ? QJsonValue(*report.connectedMs) : QJsonValue(QJsonValue::Null)},
                     {u"status"_s, int(report.status)}});
}

QJsonObject statusEvent(const StatusReport& report) {
    QJsonObject event = statusAnswer(report);
    event.remove(okKey.toString());
    event.insert(u"event"_s, u"status"_s);
    return event;
}

QJsonObject versionAnswer(const std::optional<QString>& build) {
    return accepted(JsonRecord::encode(VersionReport{protocolVersion, build}));
}

QJsonObject loadAnswer(const QList<Settings>& configurations) {
    return accepted({{configurationsKey.toString(),
                      JsonRecord::Value<QList<Settings>>::write(configurations)}});
}

QJsonObject dataAnswer(const QString& data) {
    return accepted({{dataKey.toString(), data}});
}

bool isAccepted(const QJsonObject& answer) {
    return answer.value(okKey) == true;
}

std::optional<Refusal> refusalOf(const QJsonObject& answer) {
    if (isAccepted(answer)) return std::nullopt;
    const QJsonObject error = answer.value(u"error").toObject();
    if (!error.value(u"domain").isString() || !error.value(u"code").isDouble()) return std::nullopt;
    return Refusal{error.value(u"domain").toString(),
                   Numbers::truncSaturating<qint64>(error.value(u"code").toDouble()).value_or(0),
                   error.value(u"description").toString()};
}

std::optional<StatusReport> statusOf(const QJsonObject& answer) {
    const QJsonValue status = answer.value(u"status");
    if (!status.isDouble()) return std::nullopt;
    StatusReport report{Status(status.toInt()), std::nullopt};
    if (const QJsonValue date = answer.value(u"connectedDate"); date.isDouble())
        report.connectedMs = Numbers::truncSaturating<qint64>(date.toDouble());
    return report;
}

std::expected<VersionReport, Refused> versionOf(const QJsonObject& answer) {
    return JsonRecord::decode<VersionReport>(answer);
}

std::optional<QString> answerDataOf(const QJsonObject& answer) {
    if (!isAccepted(answer)) return std::nullopt;
    return dataOf(answer);
}

std::expected<QList<Settings>, Refused> configurationsOf(const QJsonObject& answer) {
    return recordAt<QList<Settings>>(answer, configurationsKey);
}

QByteArray line(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<QJsonObject> objectOf(const QByteArray& line) {
    const QJsonDocument document = QJsonDocument::fromJson(line);
    return document.isObject() ? std::optional(document.object()) : std::nullopt;
}

}  // namespace quelt::TunnelWire
