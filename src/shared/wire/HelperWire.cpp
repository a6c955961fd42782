/*
 * Turns messages into JSON lines and back. Writing encodes the record the variant holds and adds
 * its kind; reading takes the kind out, turns it into an index within the direction's variant and
 * decodes through a table at that index. This arithmetic needs the enum and the variants in the
 * same order, which the static assertions check at compile time.
 */
#include "HelperWire.h"

#include <QJsonDocument>

#include <utility>

namespace vesk::HelperWire {

namespace {

constexpr QStringView kindKey = u"kind";

// The kind of each direction's first record: the helper's kinds follow the
// tray program's.
template <class Message>
constexpr std::size_t firstKind = 0;
// 13 with the present lists: `push` is kind 18, so it is alternative 18 - 13 = 5 of `ToTray`.
template <>
constexpr std::size_t firstKind<ToTray> = std::variant_size_v<ToHelper>;

// Each record stands at its kind's place in its direction's message: a kind
// is read back as the record it was written from.
template <class Message, std::size_t... I>
constexpr bool inKindOrder(std::index_sequence<I...>) {
    return ((std::variant_alternative_t<I, Message>::kind == Kind(firstKind<Message> + I)) && ...);
}
template <class Message>
constexpr bool inKindOrder() {
    return inKindOrder<Message>(std::make_index_sequence<std::variant_size_v<Message>>());
}
// Together with the order check below, this leaves no kind without a record.
static_assert(std::variant_size_v<ToHelper> + std::variant_size_v<ToTray> ==
              quelt::allCases<Kind>().size());
static_assert(inKindOrder<ToHelper>() && inKindOrder<ToTray>());

template <class Message, std::size_t... I>
std::expected<Message, QString> decodeAs(std::size_t index, const QJsonObject& body,
                                         std::index_sequence<I...>) {
    using Read = std::expected<Message, QString>;
    using Decoder = Read (*)(const QJsonObject&);
    // One decoder per alternative, since a runtime index cannot name a type; `index` must be below
    // the variant's size, which `read` ensures before the call.
    static constexpr Decoder decoders[] = {[](const QJsonObject& b) -> Read {
        return quelt::JsonRecord::decode<std::variant_alternative_t<I, Message>>(b);
    }...};
    return decoders[index](body);
}

template <class Message>
QByteArray lineOf(const Message& message) {
    QJsonObject body =
        std::visit([](const auto& record) { return quelt::JsonRecord::encode(record); }, message);
    body.insert(kindKey, quelt::rawValue(kindOf(message)));
    QByteArray text = QJsonDocument(body).toJson(QJsonDocument::Compact);
    // Compact JSON escapes line breaks inside strings, so this is the line's only newline and the
    // reader can split on it.
    text.append('\n');
    return text;
}

}  // namespace

QByteArray line(const ToHelper& message) {
    return lineOf(message);
}

QByteArray line(const ToTray& message) {
    return lineOf(message);
}

template <class Message>
std::expected<Message, QString> read(const QByteArray& line) {
    const QString refused = kindKey.toString();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::unexpected(refused);
    QJsonObject body = document.object();
    const QJsonValue kind = body.take(kindKey);
    // A missing or non-string kind gives no value here and is refused below, like an unknown text.
    const std::optional<Kind> known =
        kind.isString() ? quelt::fromRawValue<Kind>(kind.toString()) : std::nullopt;
    constexpr std::size_t count = std::variant_size_v<Message>;
    // A kind of the other direction is no message of this one.
    if (!known || std::size_t(*known) < firstKind<Message> ||
        std::size_t(*known) >= firstKind<Message> + count)
        return std::unexpected(refused);
    return decodeAs<Message>(std::size_t(*known) - firstKind<Message>, body,
                             std::make_index_sequence<count>());
}

// The template's body is visible only in this file, so both directions are instantiated here for
// callers elsewhere.
template std::expected<ToHelper, QString> read<ToHelper>(const QByteArray&);
template std::expected<ToTray, QString> read<ToTray>(const QByteArray&);

}  // namespace vesk::HelperWire
