// The kit's own JSON value for the service's player, reader, title and account
// answers: a small recursive value with lenient readers that never fail. Each
// reader gives a value or nothing and the caller picks its default; a key
// lookup gives an Optional on which the same readers work, so lookups and
// reads chain without a test at each step:
//
//   const qint64 kid = answer["me"]["profiles"].arr().value(0)["kid"].int_().value_or(0);
//
// A value read from text is one flat tree shared by every value looked up in
// it: one allocation for its nodes and one for the bytes of all its strings,
// which stay UTF-8 until a reader asks for a QString. So a value looked up in
// a large answer keeps the whole answer alive: keep what it reads, not it.
#pragma once

#include <QAnyStringView>
#include <QByteArray>
#include <QJsonParseError>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <atomic>
#include <bit>
#include <concepts>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <utility>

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
    VeskJSON(bool value) : node_(Node::flag(value)) {}
    VeskJSON(double value) : node_(Node::number(value)) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) VeskJSON(T value) : VeskJSON(double(value)) {}
    // A text literal is a string, never a boolean.
    VeskJSON(const char* utf8);
    VeskJSON(const char16_t* text);
    VeskJSON(QString text);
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

    Kind kind() const { return node_.kind(); }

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
    class Tree;
    class Build;
    class Look;
    class Reader;    // JSON text in
    class QtReader;  // Qt's reader, values and variants in
    class Writer;    // JSON text out

    // One value of a tree. A string holds its length and where its bytes
    // start; an array its length and where its elements start among the
    // tree's nodes; an object its member count and where its members start,
    // each a key node and a value node, sorted by key in QString's order with
    // every key once.
    struct Node {
        quint64 head;  // the kind, a mark, and a size above both
        quint64 payload;

        static constexpr int sizeShift = 16;
        static constexpr quint64 wideMark = 0x100;  // a string held as UTF-16

        Kind kind() const { return Kind(head & 0xFF); }
        qsizetype size() const { return qsizetype(head >> sizeShift); }
        bool wide() const { return head & wideMark; }
        double number() const { return std::bit_cast<double>(payload); }

        static Node of(Kind kind, qsizetype size, quint64 payload, quint64 marks = 0) {
            return {quint64(kind) | marks | (quint64(size) << sizeShift), payload};
        }
        static Node null() { return of(Kind::null, 0, 0); }
        static Node flag(bool value) { return of(Kind::bool_, 0, value); }
        static Node number(double value) {
            return of(Kind::number, 0, std::bit_cast<quint64>(value));
        }
    };

    // The tree's count of holders; the tree itself is private to the source.
    struct Counted {
        std::atomic<int> holders{1};
    };

    // Shares one tree; copies count, the last one gone frees it.
    class Holder {
    public:
        Holder() = default;
        explicit Holder(Counted* tree) : tree_(tree) {}  // takes the tree's first count
        Holder(const Holder& other) : tree_(other.tree_) {
            if (tree_) tree_->holders.fetch_add(1, std::memory_order_relaxed);
        }
        Holder(Holder&& other) noexcept : tree_(std::exchange(other.tree_, nullptr)) {}
        Holder& operator=(const Holder& other) {
            Holder(other).swap(*this);
            return *this;
        }
        Holder& operator=(Holder&& other) noexcept {
            Holder(std::move(other)).swap(*this);
            return *this;
        }
        ~Holder() {
            if (tree_ && tree_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) free(tree_);
        }
        void swap(Holder& other) noexcept { std::swap(tree_, other.tree_); }
        const Tree& operator*() const;
        const Tree* get() const;

    private:
        static void free(Counted* tree);
        Counted* tree_ = nullptr;
    };

    VeskJSON(Node node, Holder tree) : node_(node), tree_(std::move(tree)) {}

    Node node_ = Node::null();
    Holder tree_;  // none for a bool, a number and null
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
