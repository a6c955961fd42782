#include "vesk/VeskJSON.h"

#include "base/Numbers.h"
#include "base/TextKit.h"
#include "vesk/VeskNumText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <simdjson.h>

#include <charconv>
#include <cmath>
#include <string_view>
#include <unordered_map>

using namespace Qt::StringLiterals;

namespace quelt {

namespace {

constexpr double wholeLimit = 1e15;  // below it a whole number is written as digits
constexpr double longLimit = 9e18;   // below it a number truncates into 64 bits

// Whole means equal to its nearest integer, halves going away from zero.
bool isWhole(double x) {
    return std::round(x) == x;
}

bool isSmallWhole(double x) {
    return isWhole(x) && std::fabs(x) < wholeLimit;
}

VeskJSON fromJsonValue(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Bool:
            return VeskJSON(value.toBool());
        case QJsonValue::Double:
            return VeskJSON(value.toDouble());
        case QJsonValue::String:
            return VeskJSON(value.toString());
        case QJsonValue::Array: {
            const QJsonArray array = value.toArray();
            VeskJSON::Array elements;
            elements.reserve(array.size());
            for (const QJsonValue& element : array) elements.append(fromJsonValue(element));
            return VeskJSON(std::move(elements));
        }
        case QJsonValue::Object: {
            const QJsonObject object = value.toObject();
            VeskJSON::Object members;
            for (auto it = object.constBegin(); it != object.constEnd(); ++it)
                members.insert(it.key(), fromJsonValue(it.value()));
            return VeskJSON(std::move(members));
        }
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            break;
    }
    return VeskJSON();
}

// The reader of the old path, Qt's: every text the fast path below does not
// read, and every error, go through it, so that errors and the odd texts Qt
// reads (a raw control character in a string, a lone surrogate escape,
// ".5") come out as they always did.
std::expected<VeskJSON, QJsonParseError> fromDataByQt(const QByteArray& data) {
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
    return fromJsonValue(array.at(0));
}

// The fast path: simdjson reads standard JSON only (strict numbers, valid
// UTF-8, no raw control characters, paired surrogates), a subset of what Qt
// reads, and the tree is built straight from its document. Qt's own reading
// differs in four places, each sent back to Qt: a number that is not zero
// but reads as zero is an error to Qt; nesting deeper than Qt allows; a text
// too large for Qt's document; a string or key that starts with a byte-order
// mark (Qt drops the mark when the string has no escape and keeps it when it
// has one, which only the text itself tells).
constexpr std::size_t fastLimit = 64 * 1024 * 1024;
constexpr int fastDepth = 512;
// A thread keeps its reader's buffers for texts up to this size.
constexpr std::size_t keptCapacity = 4 * 1024 * 1024;

bool startsWithMark(std::string_view utf8) {
    return utf8.starts_with("\xEF\xBB\xBF");
}

class FastBuild {
public:
    bool sawZero = false;
    bool tooDeep = false;
    bool sawMark = false;

    VeskJSON value(simdjson::dom::element element, int depth) {
        using Type = simdjson::dom::element_type;
        switch (element.type()) {
            case Type::BOOL:
                return VeskJSON(bool(element.get_bool().value_unsafe()));
            case Type::INT64:
                return VeskJSON(double(element.get_int64().value_unsafe()));
            case Type::UINT64:
                return VeskJSON(double(element.get_uint64().value_unsafe()));
            case Type::DOUBLE: {
                const double x = element.get_double().value_unsafe();
                // Qt keeps a whole number as an integer: no negative zero.
                if (x == 0) {
                    sawZero = true;
                    return VeskJSON(0.0);
                }
                return VeskJSON(x);
            }
            case Type::STRING: {
                const std::string_view text = element.get_string().value_unsafe();
                if (startsWithMark(text)) sawMark = true;
                return VeskJSON(QString::fromUtf8(text.data(), qsizetype(text.size())));
            }
            case Type::ARRAY: {
                if (depth >= fastDepth) {
                    tooDeep = true;
                    return VeskJSON();
                }
                const simdjson::dom::array array = element.get_array().value_unsafe();
                VeskJSON::Array elements;
                elements.reserve(qsizetype(array.size()));
                for (const simdjson::dom::element item : array) {
                    elements.append(value(item, depth + 1));
                    if (tooDeep) return VeskJSON();
                }
                return VeskJSON(std::move(elements));
            }
            case Type::OBJECT: {
                if (depth >= fastDepth) {
                    tooDeep = true;
                    return VeskJSON();
                }
                // Held in a variable: a range over the result's value would
                // outlive the result.
                const simdjson::dom::object object = element.get_object().value_unsafe();
                VeskJSON::Object members;
                for (const simdjson::dom::key_value_pair member : object) {
                    // A key given twice keeps the later value, as in Qt.
                    members.insert(key(member.key), value(member.value, depth + 1));
                    if (tooDeep) return VeskJSON();
                }
                return VeskJSON(std::move(members));
            }
            case Type::NULL_VALUE:
                break;
        }
        return VeskJSON();
    }

private:
    // Answers repeat their few keys thousands of times: each is made once and
    // shared.
    QString key(std::string_view text) {
        if (startsWithMark(text)) sawMark = true;
        if (text.size() > 64) return QString::fromUtf8(text.data(), qsizetype(text.size()));
        const auto found = keys_.find(text);
        if (found != keys_.end()) return found->second;
        QString made = QString::fromUtf8(text.data(), qsizetype(text.size()));
        if (keys_.size() < 4096) keys_.emplace(text, made);
        return made;
    }

    std::unordered_map<std::string_view, QString> keys_;
};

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

void writeNumber(QByteArray& out, double x) {
    char buffer[64];
    const auto [end, ec] = isSmallWhole(x)
                               ? std::to_chars(buffer, buffer + sizeof buffer, qint64(x))
                               : std::to_chars(buffer, buffer + sizeof buffer, x);
    if (ec == std::errc()) out.append(buffer, end - buffer);
}

void writeString(QByteArray& out, const QString& text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        const auto byte = static_cast<unsigned char>(c);
        // A byte-order mark is written escaped: Qt's reader drops a raw one
        // at the start of a string, and the text must read back as written.
        if (byte == 0xEF && QByteArrayView(utf8).sliced(i).startsWith("\xEF\xBB\xBF")) {
            out += "\\ufeff";
            i += 2;
            continue;
        }
        switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += hex[byte >> 4];
                    out += hex[byte & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

}  // namespace

VeskJSON::VeskJSON(Array elements) : value_(std::make_shared<const Array>(std::move(elements))) {}
VeskJSON::VeskJSON(Object members) : value_(std::make_shared<const Object>(std::move(members))) {}

VeskJSON VeskJSON::array(std::initializer_list<VeskJSON> elements) {
    return VeskJSON(Array(elements));
}

VeskJSON VeskJSON::object(std::initializer_list<std::pair<QString, VeskJSON>> members) {
    Object map;
    for (const auto& [key, value] : members)
        map.insert(key, value);  // the later of two equal keys wins
    return VeskJSON(std::move(map));
}

std::expected<VeskJSON, QJsonParseError> VeskJSON::fromData(const QByteArray& data) {
    const auto size = std::size_t(data.size());
    // A byte-order mark is Qt's to judge.
    if (size == 0 || size > fastLimit || data.startsWith("\xEF\xBB\xBF")) return fromDataByQt(data);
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
    if (error != simdjson::SUCCESS) return fromDataByQt(data);
    FastBuild build;
    VeskJSON value = build.value(root, 0);
    if (build.tooDeep || build.sawMark || (build.sawZero && hasVanishingNumber(data)))
        return fromDataByQt(data);
    return value;
}

VeskJSON VeskJSON::fromAny(const QVariant& any) {
    switch (any.typeId()) {
        case QMetaType::Bool:
            return VeskJSON(any.toBool());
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
            return VeskJSON(any.toDouble());
        case QMetaType::QString:
            return VeskJSON(any.toString());
        case QMetaType::QStringList:
        case QMetaType::QVariantList: {
            const QVariantList list = any.toList();
            Array elements;
            elements.reserve(list.size());
            for (const QVariant& element : list) elements.append(fromAny(element));
            return VeskJSON(std::move(elements));
        }
        case QMetaType::QVariantMap: {
            const QVariantMap map = any.toMap();
            Object members;
            for (auto it = map.constBegin(); it != map.constEnd(); ++it)
                members.insert(it.key(), fromAny(it.value()));
            return VeskJSON(std::move(members));
        }
        case QMetaType::QVariantHash: {
            const QVariantHash hash = any.toHash();
            Object members;
            for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
                members.insert(it.key(), fromAny(it.value()));
            return VeskJSON(std::move(members));
        }
        case QMetaType::QJsonValue:
            return fromJsonValue(any.toJsonValue());
        case QMetaType::QJsonArray:
            return fromJsonValue(QJsonValue(any.toJsonArray()));
        case QMetaType::QJsonObject:
            return fromJsonValue(QJsonValue(any.toJsonObject()));
        default:
            return VeskJSON();
    }
}

VeskJSON::Optional VeskJSON::operator[](QAnyStringView key) const {
    const auto* members = std::get_if<std::shared_ptr<const Object>>(&value_);
    if (!members) return {};
    const auto it = (*members)->constFind(key.toString());
    if (it == (*members)->constEnd()) return {};
    return *it;
}

std::optional<VeskJSON::Object> VeskJSON::obj() const {
    if (const auto* members = std::get_if<std::shared_ptr<const Object>>(&value_)) return **members;
    return std::nullopt;
}

VeskJSON::Array VeskJSON::arr() const {
    if (const auto* elements = std::get_if<std::shared_ptr<const Array>>(&value_))
        return **elements;
    return {};
}

std::optional<QString> VeskJSON::str() const {
    switch (kind()) {
        case Kind::bool_:
            return std::get<bool>(value_) ? u"true"_s : u"false"_s;
        case Kind::number:
            return veskNumText(std::get<double>(value_));  // -0.0 gives "0"
        case Kind::string:
            return std::get<QString>(value_);
        default:
            return std::nullopt;
    }
}

std::optional<qint64> VeskJSON::int_() const {
    switch (kind()) {
        case Kind::number: {
            const double x = std::get<double>(value_);
            if (isSmallWhole(x)) return qint64(x);
            return std::nullopt;
        }
        case Kind::string:
            return Numbers::parseInt64(std::get<QString>(value_));
        default:
            return std::nullopt;
    }
}

std::optional<qint64> VeskJSON::long_() const {
    const auto truncated = [](double x) -> std::optional<qint64> {
        if (!(std::fabs(x) < longLimit)) return std::nullopt;  // NaN and infinities too
        return qint64(std::trunc(x));
    };
    switch (kind()) {
        case Kind::number:
            return truncated(std::get<double>(value_));
        case Kind::string: {
            const QString& text = std::get<QString>(value_);
            if (const auto whole = Numbers::parseInt64(text)) return whole;
            if (const auto x = Numbers::parseDouble(text)) return truncated(*x);
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

std::optional<double> VeskJSON::num() const {
    switch (kind()) {
        case Kind::number:
            return std::get<double>(value_);
        case Kind::string:
            return Numbers::parseDouble(std::get<QString>(value_));
        default:
            return std::nullopt;
    }
}

bool VeskJSON::flag() const {
    switch (kind()) {
        case Kind::bool_:
            return std::get<bool>(value_);
        case Kind::string:
            return std::get<QString>(value_) == u"true"_s;
        default:
            return false;
    }
}

QVariant VeskJSON::any() const {
    switch (kind()) {
        case Kind::bool_:
            return QVariant(std::get<bool>(value_));
        case Kind::number: {
            const double x = std::get<double>(value_);
            if (isSmallWhole(x)) return QVariant(qint64(x));
            return QVariant(x);
        }
        case Kind::string:
            return QVariant(std::get<QString>(value_));
        case Kind::array: {
            QVariantList list;
            const auto& elements = *std::get<std::shared_ptr<const Array>>(value_);
            list.reserve(elements.size());
            for (const VeskJSON& element : elements) list.append(element.any());
            return list;
        }
        case Kind::object: {
            QVariantMap map;
            const auto& members = *std::get<std::shared_ptr<const Object>>(value_);
            for (auto it = members.constBegin(); it != members.constEnd(); ++it)
                map.insert(it.key(), it.value().any());
            return map;
        }
        case Kind::null:
            break;
    }
    return QVariant::fromValue(nullptr);
}

bool VeskJSON::allFinite() const {
    switch (kind()) {
        case Kind::number:
            return std::isfinite(std::get<double>(value_));
        case Kind::array:
            for (const VeskJSON& element : *std::get<std::shared_ptr<const Array>>(value_))
                if (!element.allFinite()) return false;
            return true;
        case Kind::object:
            for (const VeskJSON& member : *std::get<std::shared_ptr<const Object>>(value_))
                if (!member.allFinite()) return false;
            return true;
        default:
            return true;
    }
}

void VeskJSON::write(QByteArray& out) const {
    switch (kind()) {
        case Kind::bool_:
            out += std::get<bool>(value_) ? "true" : "false";
            break;
        case Kind::number:
            writeNumber(out, std::get<double>(value_));
            break;
        case Kind::string:
            writeString(out, std::get<QString>(value_));
            break;
        case Kind::array: {
            out += '[';
            bool first = true;
            for (const VeskJSON& element : *std::get<std::shared_ptr<const Array>>(value_)) {
                if (!first) out += ',';
                first = false;
                element.write(out);
            }
            out += ']';
            break;
        }
        case Kind::object: {
            out += '{';
            bool first = true;
            const Object& members = *std::get<std::shared_ptr<const Object>>(value_);
            for (auto it = members.constBegin(); it != members.constEnd(); ++it) {  // sorted keys
                if (!first) out += ',';
                first = false;
                writeString(out, it.key());
                out += ':';
                it.value().write(out);
            }
            out += '}';
            break;
        }
        case Kind::null:
            out += "null";
            break;
    }
}

QByteArray VeskJSON::data() const {
    if (!allFinite()) return "null"_ba;
    QByteArray out;
    write(out);
    return out;
}

bool operator==(const VeskJSON& a, const VeskJSON& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case VeskJSON::Kind::bool_:
            return std::get<bool>(a.value_) == std::get<bool>(b.value_);
        case VeskJSON::Kind::number:
            return std::get<double>(a.value_) == std::get<double>(b.value_);
        case VeskJSON::Kind::string:
            return TextKit::canonicallyEqual(std::get<QString>(a.value_),
                                             std::get<QString>(b.value_));
        case VeskJSON::Kind::array: {
            const auto& x = std::get<std::shared_ptr<const VeskJSON::Array>>(a.value_);
            const auto& y = std::get<std::shared_ptr<const VeskJSON::Array>>(b.value_);
            if (x->size() != y->size()) return false;
            for (qsizetype i = 0; i < x->size(); ++i)
                if (!(x->at(i) == y->at(i))) return false;
            return true;
        }
        case VeskJSON::Kind::object: {
            const auto& x = std::get<std::shared_ptr<const VeskJSON::Object>>(a.value_);
            const auto& y = std::get<std::shared_ptr<const VeskJSON::Object>>(b.value_);
            if (x->size() != y->size()) return false;
            // Both maps are sorted by key: walk them side by side.
            for (auto i = x->constBegin(), j = y->constBegin(); i != x->constEnd(); ++i, ++j)
                if (i.key() != j.key() || !(i.value() == j.value())) return false;
            return true;
        }
        case VeskJSON::Kind::null:
            return true;
    }
    return false;
}

}  // namespace quelt
