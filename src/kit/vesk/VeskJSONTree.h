// The flat tree behind VeskJSON, shared by the sources that build, read and
// write it: the runs that hold a tree's nodes and bytes, the byte helpers,
// the lookups' work on a tree's nodes (Look) and the builder (Build). What
// the readers' and the lookups' loops call is defined here, inline, so that
// each source compiles it into its own loop.
#pragma once

#include "vesk/VeskJSON.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quelt {

namespace veskjson {

// A growing run of plain values, left unset until written: a tree's nodes and
// bytes are each one allocation that the reader fills once. realloc grows and
// shrinks a large run in place where it can (its pages are moved, not
// copied), which a reader of megabytes feels.
template <typename T>
class Run {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    Run() = default;
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    ~Run() { std::free(items_); }

    T* data() { return items_; }
    const T* data() const { return items_; }
    qsizetype size() const { return size_; }
    T& operator[](qsizetype i) { return items_[i]; }
    const T& operator[](qsizetype i) const { return items_[i]; }

    void reserve(qsizetype capacity) {
        if (capacity <= capacity_) return;
        resizeTo(capacity);
    }
    // `count` more at the end, unset; where they start.
    qsizetype grow(qsizetype count) {
        const qsizetype at = size_;
        if (count > capacity_ - size_) reserve(std::max(size_ + count, 2 * capacity_ + 16));
        size_ += count;
        return at;
    }
    // Gives back the room never used when it is most of it.
    void trim() {
        if (capacity_ - size_ <= std::max<qsizetype>(size_, 4096 / qsizetype(sizeof(T)))) return;
        resizeTo(std::max<qsizetype>(size_, 1));
    }
    void resize(qsizetype size) {
        if (size > size_) grow(size - size_);
        size_ = size;
    }

private:
    void resizeTo(qsizetype capacity) {
        void* moved = std::realloc(items_, sizeof(T) * std::size_t(capacity));
        if (!moved) throw std::bad_alloc();
        items_ = static_cast<T*>(moved);
        capacity_ = capacity;
    }

    T* items_ = nullptr;
    qsizetype size_ = 0;
    qsizetype capacity_ = 0;
};

inline constexpr double wholeLimit = 1e15;  // below it a whole number is written as digits
inline constexpr double longLimit = 9e18;   // below it a number truncates into 64 bits

// Whole means equal to its nearest integer, halves going away from zero.
inline bool isWhole(double x) {
    return std::round(x) == x;
}

inline bool isSmallWhole(double x) {
    return isWhole(x) && std::fabs(x) < wholeLimit;
}

// memcpy, without a call for the short texts of keys and most strings.
inline void copyBytes(char* to, const char* from, qsizetype size) {
    if (size >= 16) {
        std::memcpy(to, from, std::size_t(size));
    } else if (size >= 8) {
        quint64 head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + size - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + size - 8, &tail, 8);
    } else if (size >= 4) {
        quint32 head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + size - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + size - 4, &tail, 4);
    } else {
        for (qsizetype i = 0; i < size; ++i) to[i] = from[i];
    }
}

// Equal bytes, likewise.
inline bool sameBytes(const char* a, const char* b, qsizetype size) {
    if (size >= 16) return std::memcmp(a, b, std::size_t(size)) == 0;
    if (size >= 8) {
        quint64 a1, a2, b1, b2;
        std::memcpy(&a1, a, 8);
        std::memcpy(&a2, a + size - 8, 8);
        std::memcpy(&b1, b, 8);
        std::memcpy(&b2, b + size - 8, 8);
        return a1 == b1 && a2 == b2;
    }
    if (size >= 4) {
        quint32 a1, a2, b1, b2;
        std::memcpy(&a1, a, 4);
        std::memcpy(&a2, a + size - 4, 4);
        std::memcpy(&b1, b, 4);
        std::memcpy(&b2, b + size - 4, 4);
        return a1 == b1 && a2 == b2;
    }
    for (qsizetype i = 0; i < size; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

inline bool isAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; });
}

// The UTF-8 of a text, at most three bytes per unit, written to `out`; its
// length, or -1 when the text holds a lone surrogate.
inline qsizetype encodeUtf8(QStringView text, char* out) {
    char* p = out;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char32_t c = text[i].unicode();
        if (c < 0x80) {
            *p++ = char(c);
        } else if (c < 0x800) {
            *p++ = char(0xC0 | (c >> 6));
            *p++ = char(0x80 | (c & 0x3F));
        } else if (QChar::isSurrogate(c)) {
            if (!QChar::isHighSurrogate(c) || i + 1 == n || !text[i + 1].isLowSurrogate())
                return -1;
            const char32_t u = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
            *p++ = char(0xF0 | (u >> 18));
            *p++ = char(0x80 | ((u >> 12) & 0x3F));
            *p++ = char(0x80 | ((u >> 6) & 0x3F));
            *p++ = char(0x80 | (u & 0x3F));
        } else {
            *p++ = char(0xE0 | (c >> 12));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
            *p++ = char(0x80 | (c & 0x3F));
        }
    }
    return p - out;
}

// The text of UTF-8 bytes. QString::fromUtf8 drops a byte-order mark that
// starts them; here it is a character like any other, or a key that starts
// with one would sort by another text than its own.
inline QString decodeUtf8(std::string_view utf8) {
    constexpr std::string_view mark = "\xEF\xBB\xBF";
    std::size_t marks = 0;
    while (utf8.substr(marks * mark.size()).starts_with(mark)) ++marks;
    if (marks == 0) return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    const std::string_view rest = utf8.substr(marks * mark.size());
    return QString(qsizetype(marks), QChar(0xFEFF)) +
           QString::fromUtf8(rest.data(), qsizetype(rest.size()));
}

// QString orders texts by their UTF-16 units, UTF-8 bytes order them by code
// point: the two differ only where a character from U+E000 to U+FFFF (first
// byte EE or EF) meets one above U+FFFF (first byte F0 to F4, a surrogate
// pair in UTF-16, so smaller there). Ranking EE and EF above F4, a value no
// UTF-8 byte has, gives QString's order.
inline unsigned utf16Rank(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == 0xEE ? 0xF5u : byte == 0xEF ? 0xF6u : byte;
}

inline int compareUtf8(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 x, y;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y) {
            if constexpr (std::endian::native == std::endian::little)
                i += std::size_t(std::countr_zero(x ^ y) / 8);
            while (a[i] == b[i]) ++i;
            return utf16Rank(a[i]) < utf16Rank(b[i]) ? -1 : 1;
        }
    }
    for (; i < n; ++i)
        if (a[i] != b[i]) return utf16Rank(a[i]) < utf16Rank(b[i]) ? -1 : 1;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace veskjson

// The nodes below the top value, and the bytes of every string and key. A
// tree is never changed once built, so any number of values on any threads
// may share it.
class VeskJSON::Tree : public Counted {
public:
    veskjson::Run<Node> nodes;
    veskjson::Run<char> text;  // UTF-8
    // Strings with a lone surrogate, which UTF-8 cannot carry; only code and
    // Qt's reader make them.
    std::vector<QString> wide;
    bool allFinite = true;  // no number in the tree is infinite or NaN
};

// The work of the value's readers and lookups on a tree's nodes.
class VeskJSON::Look {
public:
    // A string or key: its UTF-8 bytes, or the QString of a wide one.
    struct Text {
        std::string_view utf8;
        const QString* wide = nullptr;

        QString toString() const { return wide ? *wide : veskjson::decodeUtf8(utf8); }
    };

    static Text text(const Tree& tree, Node node) {
        if (node.wide()) return {{}, &tree.wide[std::size_t(node.payload)]};
        return {{tree.text.data() + node.payload, std::size_t(node.size())}, nullptr};
    }

    static const Node* children(const Tree& tree, Node node) {
        return tree.nodes.data() + node.payload;
    }

    static int compare(Text a, Text b) {
        if (!a.wide && !b.wide) return veskjson::compareUtf8(a.utf8, b.utf8);
        return QStringView(a.toString()).compare(QStringView(b.toString()));
    }

    static bool same(Text a, Text b) {
        if (!a.wide && !b.wide) return a.utf8 == b.utf8;
        return a.toString() == b.toString();
    }

    // Where the value of `key` stands among the tree's nodes, or -1.
    static qsizetype find(const Tree& tree, Node object, QAnyStringView key);
    static QVariant any(const Tree* tree, Node node);
    static bool equal(const Tree* ta, Node a, const Tree* tb, Node b);
};

// Makes one tree: values are added bottom up, each array and object taking a
// run of node slots that its elements or members then fill.
class VeskJSON::Build {
public:
    Build() : tree_(std::make_unique<Tree>()) {}

    Tree& tree() { return *tree_; }

    // Room for the tree of a JSON text of `size` bytes: its strings and keys
    // take fewer bytes than the text, and a node stands for every few bytes
    // of it.
    void reserveFor(qsizetype size) {
        tree_->text.reserve(size);
        tree_->nodes.reserve(size / 6 + 1);
    }

    // Room for `count` nodes at the end; where it starts.
    qsizetype room(qsizetype count) { return tree_->nodes.grow(count); }
    void set(qsizetype slot, Node node) { tree_->nodes[slot] = node; }

    Node number(double x) {
        if (!std::isfinite(x)) tree_->allFinite = false;
        return Node::number(x);
    }

    // Bytes known to be UTF-8.
    Node utf8(std::string_view bytes) {
        const auto size = qsizetype(bytes.size());
        const qsizetype offset = tree_->text.grow(size);
        veskjson::copyBytes(tree_->text.data() + offset, bytes.data(), size);
        return Node::of(Kind::string, size, quint64(offset));
    }

    Node string(QStringView text) {
        veskjson::Run<char>& bytes = tree_->text;
        const qsizetype offset = bytes.grow(text.size() * 3);
        const qsizetype length = veskjson::encodeUtf8(text, bytes.data() + offset);
        if (length >= 0) {
            bytes.resize(offset + length);
            return Node::of(Kind::string, length, quint64(offset));
        }
        bytes.resize(offset);
        tree_->wide.push_back(text.toString());
        return Node::of(Kind::string, text.size(), tree_->wide.size() - 1, Node::wideMark);
    }

    Node array(qsizetype first, qsizetype count) { return Node::of(Kind::array, count, first); }

    // The members in the slots from `first`, in the order they were given:
    // sorted by key, and of a key given twice the later kept.
    Node object(qsizetype first, qsizetype count) {
        Node* members = tree_->nodes.data() + first;
        const auto keyOrder = [this](Node a, Node b) {
            return Look::compare(Look::text(*tree_, a), Look::text(*tree_, b));
        };
        qsizetype i = 1;
        while (i < count && keyOrder(members[2 * i - 2], members[2 * i]) < 0) ++i;
        if (i >= count) return Node::of(Kind::object, count, first);

        if (count <= 16) {
            for (; i < count; ++i) {
                const Node key = members[2 * i], value = members[2 * i + 1];
                qsizetype j = i;
                for (; j > 0 && keyOrder(members[2 * j - 2], key) > 0; --j) {
                    members[2 * j] = members[2 * j - 2];
                    members[2 * j + 1] = members[2 * j - 1];
                }
                members[2 * j] = key;
                members[2 * j + 1] = value;
            }
        } else {
            struct Member {
                Node key, value;
            };
            std::vector<Member> pairs;
            pairs.reserve(std::size_t(count));
            for (qsizetype k = 0; k < count; ++k)
                pairs.push_back({members[2 * k], members[2 * k + 1]});
            std::stable_sort(pairs.begin(), pairs.end(), [&](const Member& a, const Member& b) {
                return keyOrder(a.key, b.key) < 0;
            });
            for (qsizetype k = 0; k < count; ++k) {
                members[2 * k] = pairs[std::size_t(k)].key;
                members[2 * k + 1] = pairs[std::size_t(k)].value;
            }
        }
        // Equal keys now stand together in the order given: keep the last.
        qsizetype kept = 0;
        for (qsizetype k = 0; k < count; ++k) {
            if (k + 1 < count && keyOrder(members[2 * k], members[2 * k + 2]) == 0) continue;
            members[2 * kept] = members[2 * k];
            members[2 * kept + 1] = members[2 * k + 1];
            ++kept;
        }
        return Node::of(Kind::object, kept, first);
    }

    // A value of any tree, copied into this one.
    Node copy(const VeskJSON& value) {
        if (value.node_.kind() == Kind::number) return number(value.node_.number());
        if (!value.tree_.get()) return value.node_;
        return copy(*value.tree_, value.node_);
    }

    VeskJSON done(Node top) {
        tree_->nodes.trim();
        tree_->text.trim();
        const Kind kind = top.kind();
        if (kind == Kind::bool_ || kind == Kind::number || kind == Kind::null)
            return VeskJSON(top, Holder());
        return VeskJSON(top, Holder(tree_.release()));
    }

private:
    Node copy(const Tree& from, Node node) {
        switch (node.kind()) {
            case Kind::number:
                return number(node.number());
            case Kind::string: {
                const Look::Text text = Look::text(from, node);
                return text.wide ? string(*text.wide) : utf8(text.utf8);
            }
            case Kind::array:
            case Kind::object: {
                // Members keep their order: it depends on the keys alone.
                const qsizetype count = node.size() * (node.kind() == Kind::object ? 2 : 1);
                const qsizetype first = room(count);
                const Node* source = Look::children(from, node);
                for (qsizetype i = 0; i < count; ++i) set(first + i, copy(from, source[i]));
                return Node::of(node.kind(), node.size(), first);
            }
            default:
                return node;
        }
    }

    std::unique_ptr<Tree> tree_;
};

}  // namespace quelt
