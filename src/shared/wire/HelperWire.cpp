#include "HelperWire.h"

#include <QJsonDocument>

namespace vesk::HelperWire {

namespace {
constexpr QStringView kindKey = u"kind";
}

QByteArray line(Kind kind, QJsonObject body) {
    body.insert(kindKey, quelt::rawValue(kind));
    QByteArray text = QJsonDocument(body).toJson(QJsonDocument::Compact);
    text.append('\n');
    return text;
}

std::optional<Message> read(const QByteArray& line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    QJsonObject body = document.object();
    const QJsonValue kind = body.take(kindKey);
    if (!kind.isString()) return std::nullopt;
    const std::optional<Kind> known = quelt::fromRawValue<Kind>(kind.toString());
    if (!known) return std::nullopt;
    return Message{*known, body};
}

}  // namespace vesk::HelperWire
