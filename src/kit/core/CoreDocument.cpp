/*
 * Keeps the text and the object parsed from it side by side, and lets a flag decide which of the
 * two write() gives back. The views hand out copies, so changing one has no effect until it
 * returns through a setter or edit(). Both setters reach the root through edit(), the one place
 * that raises the flag, and nothing lowers it again.
 */
#include "core/CoreDocument.h"

#include "base/JsonText.h"

#include <atomic>

namespace quelt {

namespace {

// Relaxed order is enough, since no other data is published through this number.
std::atomic<quint64> parseCount{0};

}  // namespace

std::optional<CoreDocument> CoreDocument::parse(const QString& text) {
    // Counted before the parsing, so a refused text counts as well.
    parseCount.fetch_add(1, std::memory_order_relaxed);
    std::optional<QJsonObject> root = JsonText::object(text);
    if (!root) return std::nullopt;
    return CoreDocument(text, std::move(*root));
}

quint64 CoreDocument::parses() {
    return parseCount.load(std::memory_order_relaxed);
}

// The flag goes up even if the caller then changes nothing. The reference points into this
// document and must not outlive it.
QJsonObject& CoreDocument::edit() {
    edited_ = true;
    return root_;
}

std::optional<QJsonArray> CoreDocument::inbounds() const {
    return objectsOf(root_.value(u"inbounds"));
}

std::optional<QJsonArray> CoreDocument::outbounds() const {
    return objectsOf(root_.value(u"outbounds"));
}

std::optional<QJsonObject> CoreDocument::routing() const {
    return objectOf(root_.value(u"routing"));
}

std::optional<QJsonArray> CoreDocument::rules() const {
    const std::optional<QJsonObject> found = routing();
    if (!found) return std::nullopt;
    return objectsOf(found->value(u"rules"));
}

std::optional<QJsonArray> CoreDocument::balancers() const {
    const std::optional<QJsonObject> found = routing();
    if (!found) return std::nullopt;
    return objectsOf(found->value(u"balancers"));
}

std::optional<QJsonObject> CoreDocument::observatory() const {
    return objectOf(root_.value(u"observatory"));
}

void CoreDocument::setOutbounds(const QJsonArray& outbounds) {
    edit().insert(u"outbounds", outbounds);
}

// Works on a copy of "routing" and puts it back whole, so its other members, such as the
// balancers, survive.
void CoreDocument::setRules(const QJsonArray& rules) {
    QJsonObject routing = this->routing().value_or(QJsonObject{});
    routing.insert(u"rules", rules);
    edit().insert(u"routing", routing);
}

std::expected<QString, XrayFailure> CoreDocument::write() const {
    if (!edited_) return source_;
    std::optional<QString> text = JsonText::compact(root_);
    if (!text) return std::unexpected(XrayFailure::unwritable());
    return std::move(*text);
}

std::optional<QJsonObject> CoreDocument::objectOf(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    return value.toObject();
}

std::optional<QString> CoreDocument::textOf(const QJsonValue& value) {
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

// One wrong element voids the whole array: [{}, 1] gives nothing, while [] gives an empty array,
// so callers can tell an empty list from an unusable one.
std::optional<QJsonArray> CoreDocument::objectsOf(const QJsonValue& value) {
    if (!value.isArray()) return std::nullopt;
    QJsonArray array = value.toArray();
    for (const QJsonValue& element : array)
        if (!element.isObject()) return std::nullopt;
    return array;
}

std::optional<QStringList> CoreDocument::textsOf(const QJsonValue& value) {
    if (!value.isArray()) return std::nullopt;
    const QJsonArray array = value.toArray();
    QStringList texts;
    texts.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isString()) return std::nullopt;
        texts.append(element.toString());
    }
    return texts;
}

}  // namespace quelt
