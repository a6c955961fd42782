#include "HelperWire.h"

#include <QJsonDocument>

#include <utility>

namespace vesk::HelperWire {

namespace {

constexpr QStringView kindKey = u"kind";

// Each record stands at its kind's place in the message: a kind is read
// back as the record it was written from.
template <std::size_t... I>
constexpr bool inKindOrder(std::index_sequence<I...>) {
    return ((std::variant_alternative_t<I, Message>::kind == Kind(I)) && ...);
}
static_assert(std::variant_size_v<Message> == quelt::allCases<Kind>().size());
static_assert(inKindOrder(std::make_index_sequence<std::variant_size_v<Message>>()));

using Read = std::expected<Message, QString>;

template <std::size_t... I>
Read decodeAs(Kind kind, const QJsonObject& body, std::index_sequence<I...>) {
    using Decoder = Read (*)(const QJsonObject&);
    static constexpr Decoder decoders[] = {[](const QJsonObject& b) -> Read {
        return quelt::JsonRecord::decode<std::variant_alternative_t<I, Message>>(b);
    }...};
    return decoders[std::size_t(kind)](body);
}

}  // namespace

Kind kindOf(const Message& message) {
    return Kind(message.index());
}

std::optional<CinemaEvent> cinemaEventOf(const Message& message) {
    return std::visit(
        [](const auto& record) -> std::optional<CinemaEvent> {
            if constexpr (std::is_constructible_v<CinemaEvent, decltype(record)>)
                return CinemaEvent(record);
            else
                return std::nullopt;
        },
        message);
}

Message messageOf(const CinemaEvent& event) {
    return std::visit([](const auto& record) -> Message { return record; }, event);
}

QByteArray line(const Message& message) {
    QJsonObject body =
        std::visit([](const auto& record) { return quelt::JsonRecord::encode(record); }, message);
    body.insert(kindKey, quelt::rawValue(kindOf(message)));
    QByteArray text = QJsonDocument(body).toJson(QJsonDocument::Compact);
    text.append('\n');
    return text;
}

Read read(const QByteArray& line) {
    const QString refused = kindKey.toString();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::unexpected(refused);
    QJsonObject body = document.object();
    const QJsonValue kind = body.take(kindKey);
    const std::optional<Kind> known =
        kind.isString() ? quelt::fromRawValue<Kind>(kind.toString()) : std::nullopt;
    if (!known) return std::unexpected(refused);
    return decodeAs(*known, body, std::make_index_sequence<std::variant_size_v<Message>>());
}

}  // namespace vesk::HelperWire
