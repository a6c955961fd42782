// Qt's reader behind VeskJSON: the texts its fast path sends back, and
// values made from Qt's JSON values and variants.
#include "vesk/VeskJSONQtReader.h"

#include "vesk/VeskJSONTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>

namespace quelt {

namespace {

// The reader of the old path, Qt's: every text the fast path does not
// read, and every error, go through it, so that errors and the odd texts Qt
// reads (a raw control character in a string, a lone surrogate escape,
// ".5") come out as they always did.
std::expected<QJsonValue, QJsonParseError> readByQt(const QByteArray& data) {
    // QJsonDocument reads no top-level scalar: read "[" data "]" and require
    // exactly one element, so "1,2" and the empty text still fail.
    QByteArray wrapped;
    wrapped.reserve(data.size() + 2);
    wrapped += '[';
    wrapped += data;
    wrapped += ']';
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError) {
        error.offset = std::max(0, error.offset - 1);
        return std::unexpected(error);
    }
    const QJsonArray array = document.array();
    if (array.size() != 1) {
        QJsonParseError wrongCount{};
        wrongCount.offset = 0;
        wrongCount.error = QJsonParseError::IllegalValue;
        return std::unexpected(wrongCount);
    }
    return array.at(0);
}

}  // namespace

// Fills a tree from Qt's JSON values and variants.
class VeskJSON::QtReader::Adopt {
public:
    explicit Adopt(Build& build) : build_(build) {}

    Node value(const QJsonValue& value) {
        switch (value.type()) {
            case QJsonValue::Bool:
                return Node::flag(value.toBool());
            case QJsonValue::Double:
                return build_.number(value.toDouble());
            case QJsonValue::String:
                return build_.string(value.toString());
            case QJsonValue::Array: {
                const QJsonArray array = value.toArray();
                const qsizetype first = build_.room(array.size());
                qsizetype slot = first;
                for (const QJsonValue& element : array) {
                    const Node node = this->value(element);
                    build_.set(slot++, node);
                }
                return build_.array(first, array.size());
            }
            case QJsonValue::Object: {
                const QJsonObject object = value.toObject();
                const qsizetype first = build_.room(2 * object.size());
                qsizetype slot = first;
                for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
                    build_.set(slot++, build_.string(it.key()));
                    const Node node = this->value(it.value());
                    build_.set(slot++, node);
                }
                return build_.object(first, object.size());
            }
            case QJsonValue::Null:
            case QJsonValue::Undefined:
                break;
        }
        return Node::null();
    }

    Node value(const QVariant& any) {
        switch (any.typeId()) {
            case QMetaType::Bool:
                return Node::flag(any.toBool());
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::ULong:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Char:
            case QMetaType::SChar:
            case QMetaType::UChar:
            case QMetaType::Float:
            case QMetaType::Double:
                return build_.number(any.toDouble());
            case QMetaType::QString:
                return build_.string(any.toString());
            case QMetaType::QStringList:
            case QMetaType::QVariantList: {
                const QVariantList list = any.toList();
                const qsizetype first = build_.room(list.size());
                qsizetype slot = first;
                for (const QVariant& element : list) {
                    const Node node = value(element);
                    build_.set(slot++, node);
                }
                return build_.array(first, list.size());
            }
            case QMetaType::QVariantMap:
                return members(any.toMap());
            case QMetaType::QVariantHash:
                return members(any.toHash());
            case QMetaType::QJsonValue:
                return value(any.toJsonValue());
            case QMetaType::QJsonArray:
                return value(QJsonValue(any.toJsonArray()));
            case QMetaType::QJsonObject:
                return value(QJsonValue(any.toJsonObject()));
            default:
                return Node::null();
        }
    }

private:
    template <typename Map>
    Node members(const Map& map) {
        const qsizetype first = build_.room(2 * map.size());
        qsizetype slot = first;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            build_.set(slot++, build_.string(it.key()));
            const Node node = value(it.value());
            build_.set(slot++, node);
        }
        return build_.object(first, map.size());
    }

    Build& build_;
};

std::expected<VeskJSON, QJsonParseError> VeskJSON::QtReader::read(const QByteArray& data) {
    const auto parsed = readByQt(data);
    if (!parsed) return std::unexpected(parsed.error());
    // Room for the whole tree at once, as the fast path takes it (a text Qt
    // refuses takes none): grown a doubling at a time among the document's
    // many small blocks, the runs were copied at each step and left the
    // allocator splitting and merging the freed space on every read.
    Build build;
    build.reserveFor(data.size());
    Adopt from(build);
    const Node top = from.value(*parsed);
    return build.done(top);
}

VeskJSON VeskJSON::QtReader::adopt(const QVariant& any) {
    Build build;
    Adopt from(build);
    const Node top = from.value(any);
    return build.done(top);
}

}  // namespace quelt
