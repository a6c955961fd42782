// Reading JSON text into a VeskJSON tree: simdjson's fast path for standard
// JSON, with what it does not read sent back to Qt's reader.
#include "vesk/VeskJSONReader.h"

#include "vesk/VeskJSONQtReader.h"
#include "vesk/VeskJSONTree.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <new>
#include <string_view>

namespace quelt {

namespace {

// The fast path: simdjson reads standard JSON only (strict numbers, valid
// UTF-8, no raw control characters, paired surrogates), a subset of what Qt
// reads. Qt's own reading differs in four places, each sent back to Qt: a
// number that is not zero but reads as zero is an error to Qt; nesting
// deeper than Qt allows; a text too large for Qt's document; a string or key
// that starts with a byte-order mark (Qt drops the mark when the string has
// no escape and keeps it when it has one, which only the text itself tells).
constexpr std::size_t fastLimit = 64 * 1024 * 1024;
constexpr int fastDepth = 512;
// A thread keeps its reader's buffers for texts up to this size.
constexpr std::size_t keptCapacity = 4 * 1024 * 1024;

// simdjson counts up to 0xFFFFFF and stops there: a longer array or object
// is counted again, one by one.
template <typename Container>
qsizetype sizeOf(const Container& container) {
    const std::size_t counted = container.size();
    if (counted < 0xFFFFFF) return qsizetype(counted);
    qsizetype size = 0;
    for (auto it = container.begin(); it != container.end(); ++it) ++size;
    return size;
}

bool startsWithMark(std::string_view utf8) {
    return utf8.starts_with("\xEF\xBB\xBF");
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether a number of the text is not zero yet reads as zero (too small for
// a double), which Qt refuses. Only asked when the fast path read a zero; the
// text is standard JSON by then, so a scan of strings and number tokens does.
bool hasVanishingNumber(QByteArrayView json) {
    const char* p = json.data();
    const char* const end = p + json.size();
    while (p < end) {
        const char c = *p;
        if (c == '"') {
            for (++p; p < end && *p != '"'; ++p)
                if (*p == '\\') ++p;
            ++p;
        } else if (c == '-' || isDigit(c)) {
            const char* q = p;
            const char* exponent = nullptr;
            bool whole = true;
            for (; q < end &&
                   (isDigit(*q) || *q == '.' || *q == '-' || *q == '+' || *q == 'e' || *q == 'E');
                 ++q) {
                if (*q == '.') whole = false;
                if ((*q == 'e' || *q == 'E') && !exponent) exponent = q;
            }
            if (!whole || exponent) {
                const std::string_view mantissa(p, std::size_t((exponent ? exponent : q) - p));
                double x = 0;
                const auto [_, failure] = std::from_chars(p, q, x);
                if (mantissa.find_first_of("123456789") != std::string_view::npos &&
                    (failure == std::errc::result_out_of_range || x == 0))
                    return true;
            }
            p = q;
        } else {
            ++p;
        }
    }
    return false;
}

}  // namespace

// Fills a tree from a simdjson document.
class VeskJSON::Reader::Fill {
public:
    explicit Fill(Build& build) : build_(build) {}

    bool sawZero = false;
    bool tooDeep = false;
    bool sawMark = false;

    // Reads `element` into the node at `slot`; a slot of -1 is the spare
    // node, which takes the top value and the values of keys given again.
    void put(simdjson::dom::element element, int depth, qsizetype slot) {
        using Type = simdjson::dom::element_type;
        Node node;
        switch (element.type()) {
            case Type::BOOL:
                node = Node::flag(element.get_bool().value_unsafe());
                break;
            case Type::INT64:
                node = Node::number(double(element.get_int64().value_unsafe()));
                break;
            case Type::UINT64:
                node = Node::number(double(element.get_uint64().value_unsafe()));
                break;
            case Type::DOUBLE: {
                const double x = element.get_double().value_unsafe();
                // Qt keeps a whole number as an integer: no negative zero.
                if (x == 0) sawZero = true;
                node = Node::number(x == 0 ? 0.0 : x);
                break;
            }
            case Type::STRING:
                node = text(element.get_string().value_unsafe());
                break;
            case Type::ARRAY: {
                if (depth >= fastDepth) {
                    tooDeep = true;
                    return;
                }
                const simdjson::dom::array array = element.get_array().value_unsafe();
                const qsizetype count = sizeOf(array);
                const qsizetype first = build_.room(count);
                qsizetype next = first;
                for (const simdjson::dom::element item : array) {
                    put(item, depth + 1, next++);
                    if (tooDeep) return;
                }
                node = build_.array(first, count);
                break;
            }
            case Type::OBJECT: {
                if (depth >= fastDepth) {
                    tooDeep = true;
                    return;
                }
                // Held in a variable: a range over the result's value would
                // outlive the result.
                const simdjson::dom::object object = element.get_object().value_unsafe();
                const qsizetype count = sizeOf(object);
                if (count > shapeKeys) {
                    node = members(object, count, depth);
                    break;
                }
                if (count == 0) {
                    node = build_.object(build_.room(0), 0);
                    break;
                }
                // One pass over the members, kept in arrays left unset: the
                // places depend on every key, the values come after.
                Members members;
                qsizetype given = 0;
                for (auto it = object.begin(); it != object.end(); ++it, ++given) {
                    members.keys[given] = it.key();
                    new (&members.values[given].element) simdjson::dom::element(it.value());
                }
                // Copied before the values are read: an object inside may
                // take the shape's place.
                const Shape& shape = shapeOf(members.keys, count);
                qint8 place[shapeKeys];
                std::copy_n(shape.place, count, place);
                const qsizetype kept = shape.kept;
                const qsizetype first = build_.room(2 * kept);
                for (qsizetype i = 0; i < count; ++i)
                    if (place[i] >= 0) build_.set(first + 2 * place[i], shape.keys[i]);
                for (qsizetype i = 0; i < count; ++i) {
                    put(members.values[i].element, depth + 1,
                        place[i] >= 0 ? first + 2 * place[i] + 1 : -1);
                    if (tooDeep) return;
                }
                node = Node::of(Kind::object, kept, quint64(first));
                break;
            }
            case Type::NULL_VALUE:
            default:
                node = Node::null();
                break;
        }
        if (slot >= 0)
            build_.set(slot, node);
        else
            spare = node;
    }

    Node spare = Node::null();

private:
    // Answers repeat a few shapes of object thousands of times: the same keys
    // in the same order, so the same members in the same sorted places. A
    // shape seen before lends its keys' bytes and its places.
    static constexpr qsizetype shapeKeys = 24;
    static constexpr std::size_t shapeSlots = 32;
    struct Shape {
        qsizetype count = 0;  // none yet
        qsizetype kept = 0;
        Node keys[shapeKeys];  // in the order given
        // Each member's place among the sorted ones; -1 for a key that is
        // given again later.
        qint8 place[shapeKeys];
    };

    struct Members {
        Members() {}  // unset: an object's members are written before they are read
        union {
            std::string_view keys[shapeKeys];
        };
        union Value {
            Value() {}
            simdjson::dom::element element;
        } values[shapeKeys];
    };

    const Shape& shapeOf(const std::string_view* keys, qsizetype count) {
        if (!shapes_) shapes_ = std::make_unique<Shape[]>(shapeSlots);
        const std::string_view first = keys[0], last = keys[count - 1];
        quint64 hash = quint64(count) ^ (quint64(first.size()) << 8) ^ (quint64(last.size()) << 16);
        if (!first.empty()) hash ^= quint64(static_cast<unsigned char>(first[0])) << 24;
        if (!last.empty()) hash ^= quint64(static_cast<unsigned char>(last.back())) << 32;
        Shape& shape = shapes_[(hash * 0x9E3779B97F4A7C15ull) >> 59];
        static_assert(shapeSlots == 32);
        if (shape.count == count) {
            const char* bytes = build_.tree().text.data();
            qsizetype i = 0;
            for (; i < count; ++i) {
                const Node key = shape.keys[i];
                if (std::size_t(key.size()) != keys[i].size() ||
                    !veskjson::sameBytes(bytes + key.payload, keys[i].data(), key.size()))
                    break;
            }
            if (i == count) return shape;
        }
        shape.count = count;
        qint8 order[shapeKeys];
        for (qsizetype i = 0; i < count; ++i) {
            shape.keys[i] = text(keys[i]);
            // Sorted as they come, and after an equal key: of two equal keys
            // the later stands last.
            qsizetype j = i;
            for (; j > 0 && veskjson::compareUtf8(keys[order[j - 1]], keys[i]) > 0; --j)
                order[j] = order[j - 1];
            order[j] = qint8(i);
        }
        qsizetype kept = 0;
        for (qsizetype j = 0; j < count; ++j) {
            const qint8 given = order[j];
            const bool givenAgain = j + 1 < count && keys[order[j + 1]] == keys[given];
            shape.place[given] = givenAgain ? qint8(-1) : qint8(kept++);
        }
        shape.kept = kept;
        return shape;
    }

    // An object too large for a shape: sorted once all is read.
    Node members(const simdjson::dom::object& object, qsizetype count, int depth) {
        const qsizetype first = build_.room(2 * count);
        qsizetype slot = first;
        for (const simdjson::dom::key_value_pair member : object) {
            build_.set(slot++, text(member.key));
            put(member.value, depth + 1, slot++);
            if (tooDeep) return Node::null();
        }
        return build_.object(first, count);
    }

    Node text(std::string_view utf8) {
        if (startsWithMark(utf8)) sawMark = true;
        return build_.utf8(utf8);
    }

    std::unique_ptr<Shape[]> shapes_;
    Build& build_;
};

std::expected<VeskJSON, QJsonParseError> VeskJSON::Reader::read(const QByteArray& data) {
    const auto byQt = [&data] { return QtReader::read(data); };
    const auto size = std::size_t(data.size());
    // A byte-order mark is Qt's to judge.
    if (size == 0 || size > fastLimit || data.startsWith("\xEF\xBB\xBF")) return byQt();
    thread_local simdjson::dom::parser kept;
    simdjson::dom::parser once;
    simdjson::dom::parser& parser = size <= keptCapacity ? kept : once;
    simdjson::dom::element root;
    // The reader looks a few bytes past the end: a text with that much room
    // left in its buffer is read in place, any other is copied.
    // (A text that does not own its buffer has a capacity of 0.)
    const bool roomy = data.capacity() - data.size() >= qsizetype(simdjson::SIMDJSON_PADDING);
    const auto error = roomy ? parser
                                   .parse(simdjson::padded_string_view(
                                       data.constData(), size, std::size_t(data.capacity())))
                                   .get(root)
                             : parser.parse(data.constData(), size).get(root);
    if (error != simdjson::SUCCESS) return byQt();
    Build build;
    build.reserveFor(data.size());
    Fill fill(build);
    fill.put(root, 0, -1);
    const Node top = fill.spare;
    if (fill.tooDeep || fill.sawMark || (fill.sawZero && hasVanishingNumber(data))) return byQt();
    return build.done(top);
}

}  // namespace quelt
