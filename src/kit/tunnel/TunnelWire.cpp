#include "tunnel/TunnelWire.h"

#include "base/Numbers.h"

#include <QJsonDocument>

namespace quelt::TunnelWire {

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView opKey = u"op";
constexpr QStringView okKey = u"ok";

QJsonObject withOp(Operation operation, QStringView key, const QJsonValue& value) {
    return {{opKey.toString(), quelt::rawValue(operation)}, {key.toString(), value}};
}

}  // namespace

std::optional<Operation> operationOf(const QJsonObject& request) {
    const QJsonValue op = request.value(opKey);
    if (!op.isString()) return std::nullopt;
    return fromRawValue<Operation>(op.toString());
}

QJsonObject request(Operation operation) {
    return {{opKey.toString(), quelt::rawValue(operation)}};
}

QJsonObject saveRequest(const QJsonObject& settings) {
    return withOp(Operation::save, u"settings", settings);
}

QJsonObject startRequest(const QJsonObject& options) {
    return withOp(Operation::start, u"options", options);
}

QJsonObject messageRequest(const QByteArray& data) {
    return withOp(Operation::message, u"data", QString::fromUtf8(data));
}

QJsonObject settingsOf(const QJsonObject& request) {
    return request.value(u"settings").toObject();
}

QJsonObject optionsOf(const QJsonObject& request) {
    return request.value(u"options").toObject();
}

std::optional<QString> dataOf(const QJsonObject& request) {
    const QJsonValue data = request.value(u"data");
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

QJsonObject versionAnswer() {
    return accepted({{u"version"_s, protocolVersion}});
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

std::optional<int> versionOf(const QJsonObject& answer) {
    const QJsonValue version = answer.value(u"version");
    return version.isDouble() ? std::optional(version.toInt()) : std::nullopt;
}

std::optional<QString> answerDataOf(const QJsonObject& answer) {
    if (!isAccepted(answer)) return std::nullopt;
    return dataOf(answer);
}

QByteArray line(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<QJsonObject> objectOf(const QByteArray& line) {
    const QJsonDocument document = QJsonDocument::fromJson(line);
    return document.isObject() ? std::optional(document.object()) : std::nullopt;
}

}  // namespace quelt::TunnelWire
