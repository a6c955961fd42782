// The kit's own JSON value for the service's player, reader, title and account
// answers: a small recursive value with lenient readers that never fail. Each
// reader gives a value or nothing and the caller picks its default; a key
// lookup gives an Optional on which the same readers work, so lookups and
// reads chain without a test at each step:
//
//   const qint64 kid = answer["me"]["profiles"].arr().value(0)["kid"].int_().value_or(0);
#pragma once

#include <QAnyStringView>
#include <QByteArray>
#include <QJsonParseError>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <concepts>
#include <expected>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace quelt {

class VeskJSON {
public:
    enum class Kind { bool_, number, string, array, object, null };
    using Array = QList<VeskJSON>;
    using Object = QMap<QString, VeskJSON>;
    class Optional;

    // null
    VeskJSON() = default;
    VeskJSON(std::nullptr_t) {}
    VeskJSON(bool value) : value_(value) {}
    VeskJSON(double value) : value_(value) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) VeskJSON(T value) : value_(double(value)) {}
    // A text literal is a string, never a boolean.
    VeskJSON(const char* utf8) : value_(QString::fromUtf8(utf8)) {}
    VeskJSON(const char16_t* text) : value_(QString::fromUtf16(text)) {}
    VeskJSON(QString text) : value_(std::move(text)) {}
    template <typename T>
    VeskJSON(const T*) = delete;  // no pointer turns into a boolean
    VeskJSON(Array elements);
    VeskJSON(Object members);

    static VeskJSON array(std::initializer_list<VeskJSON> elements);
    // A key given twice keeps the later value.
    static VeskJSON object(std::initializer_list<std::pair<QString, VeskJSON>> members);

    // JSON text, a lone scalar allowed as the whole document. A text that is
    // not JSON (the empty text included) gives the reader's error.
    static std::expected<VeskJSON, QJsonParseError> fromData(const QByteArray& data);
    // From a variant graph: a bool variant gives bool, any other number gives
    // number, a text string, a list array, a map with text keys object;
    // anything else null.
    static VeskJSON fromAny(const QVariant& any);

    Kind kind() const { return Kind(value_.index()); }

    // Readers; each gives nothing on a mismatch of case or form.
    Optional operator[](QAnyStringView key) const;
    std::optional<Object> obj() const;
    Array arr() const;
    std::optional<QString> str() const;
    std::optional<qint64> int_() const;
    std::optional<qint64> long_() const;
    std::optional<double> num() const;
    bool flag() const;
    bool isNull() const { return kind() == Kind::null; }

    // As a variant graph: whole numbers below 1e15 become qint64.
    QVariant any() const;
    // Compact JSON text with sorted keys; "null" when a number inside is not
    // finite (JSON cannot carry it).
    QByteArray data() const;

    // Same case, equal payloads; numbers by floating-point equality (NaN
    // equals nothing), strings under canonical equivalence.
    friend bool operator==(const VeskJSON& a, const VeskJSON& b);

private:
    bool allFinite() const;
    void write(QByteArray& out) const;

    // The order of the alternatives is the order of Kind. Arrays and objects
    // are shared and never changed after construction, so a copy is cheap and
    // still never changes with its original.
    std::variant<bool, double, QString, std::shared_ptr<const Array>, std::shared_ptr<const Object>,
                 std::monostate>
        value_ = std::monostate{};
};

// A looked-up value that may be absent: the key was missing, or the value
// looked into was not an object. Every reader but isNull works on it.
class VeskJSON::Optional {
public:
    Optional() = default;
    Optional(std::nullopt_t) {}
    Optional(VeskJSON value) : value_(std::move(value)) {}

    bool has_value() const { return value_.has_value(); }
    explicit operator bool() const { return has_value(); }
    const VeskJSON& operator*() const { return *value_; }
    const VeskJSON* operator->() const { return &*value_; }
    const std::optional<VeskJSON>& value() const { return value_; }

    Optional operator[](QAnyStringView key) const { return value_ ? (*value_)[key] : Optional(); }
    std::optional<Object> obj() const { return value_ ? value_->obj() : std::nullopt; }
    Array arr() const { return value_ ? value_->arr() : Array(); }
    std::optional<QString> str() const { return value_ ? value_->str() : std::nullopt; }
    std::optional<qint64> int_() const { return value_ ? value_->int_() : std::nullopt; }
    std::optional<qint64> long_() const { return value_ ? value_->long_() : std::nullopt; }
    std::optional<double> num() const { return value_ ? value_->num() : std::nullopt; }
    bool flag() const { return value_ && value_->flag(); }

private:
    std::optional<VeskJSON> value_;
};

}  // namespace quelt
