#include "vesk/VeskJSON.h"

#include "base/Numbers.h"
#include "base/TextKit.h"
#include "vesk/VeskNumText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QVarLengthArray>

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

using namespace Qt::StringLiterals;

namespace quelt {

namespace {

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

}  // namespace

// The nodes below the top value, and the bytes of every string and key. A
// tree is never changed once built, so any number of values on any threads
// may share it.
class VeskJSON::Tree : public Counted {
public:
    Run<Node> nodes;
    Run<char> text;  // UTF-8
    // Strings with a lone surrogate, which UTF-8 cannot carry; only code and
    // Qt's reader make them.
    std::vector<QString> wide;
    bool allFinite = true;  // no number in the tree is infinite or NaN
};

const VeskJSON::Tree& VeskJSON::Holder::operator*() const {
    return static_cast<const Tree&>(*tree_);
}

const VeskJSON::Tree* VeskJSON::Holder::get() const {
    return static_cast<const Tree*>(tree_);
}

void VeskJSON::Holder::free(Counted* tree) {
    delete static_cast<Tree*>(tree);
}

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

// memcpy, without a call for the short texts of keys and most strings.
void copyBytes(char* to, const char* from, qsizetype size) {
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
bool sameBytes(const char* a, const char* b, qsizetype size) {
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

bool isAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; });
}

// The UTF-8 of a text, at most three bytes per unit, written to `out`; its
// length, or -1 when the text holds a lone surrogate.
qsizetype encodeUtf8(QStringView text, char* out) {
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

// QString orders texts by their UTF-16 units, UTF-8 bytes order them by code
// point: the two differ only where a character from U+E000 to U+FFFF (first
// byte EE or EF) meets one above U+FFFF (first byte F0 to F4, a surrogate
// pair in UTF-16, so smaller there). Ranking EE and EF above F4, a value no
// UTF-8 byte has, gives QString's order.
unsigned utf16Rank(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == 0xEE ? 0xF5u : byte == 0xEF ? 0xF6u : byte;
}

int compareUtf8(std::string_view a, std::string_view b) {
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

void writeNumber(QByteArray& out, double x) {
    char buffer[64];
    const auto [end, ec] = isSmallWhole(x)
                               ? std::to_chars(buffer, buffer + sizeof buffer, qint64(x))
                               : std::to_chars(buffer, buffer + sizeof buffer, x);
    if (ec == std::errc()) out.append(buffer, end - buffer);
}

void writeString(QByteArray& out, std::string_view utf8) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    const char* const end = utf8.data() + utf8.size();
    const char* run = utf8.data();  // the bytes since the last escape, written as they are
    for (const char* p = run; p < end; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        // A byte-order mark is written escaped: Qt's reader drops a raw one
        // at the start of a string, and the text must read back as written.
        const bool mark = byte == 0xEF && end - p >= 3 && std::string_view(p, 3) == "\xEF\xBB\xBF";
        if (byte >= 0x20 && byte != '"' && byte != '\\' && !mark) continue;
        out.append(run, p - run);
        run = p + 1;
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
                if (mark) {
                    out += "\\ufeff";
                    p += 2;
                    run = p + 1;
                } else {
                    out += "\\u00";
                    out += hex[byte >> 4];
                    out += hex[byte & 0xF];
                }
        }
    }
    out.append(run, end - run);
    out += '"';
}

}  // namespace

// The readers' work on a tree's nodes.
class VeskJSON::Look {
public:
    class Fill;

    // A string or key: its UTF-8 bytes, or the QString of a wide one.
    struct Text {
        std::string_view utf8;
        const QString* wide = nullptr;

        QString toString() const {
            return wide ? *wide : QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        }
    };

    static Text text(const Tree& tree, Node node) {
        if (node.wide()) return {{}, &tree.wide[std::size_t(node.payload)]};
        return {{tree.text.data() + node.payload, std::size_t(node.size())}, nullptr};
    }

    static const Node* children(const Tree& tree, Node node) {
        return tree.nodes.data() + node.payload;
    }

    static int compare(Text a, Text b) {
        if (!a.wide && !b.wide) return compareUtf8(a.utf8, b.utf8);
        return QStringView(a.toString()).compare(QStringView(b.toString()));
    }

    static bool same(Text a, Text b) {
        if (!a.wide && !b.wide) return a.utf8 == b.utf8;
        return a.toString() == b.toString();
    }

    // Where the value of `key` stands among the tree's nodes, or -1.
    static qsizetype find(const Tree& tree, Node object, QAnyStringView key) {
        const qsizetype n = object.size();
        if (n == 0) return -1;
        QVarLengthArray<char, 256> buffer;
        QString converted;
        QStringView units;
        std::string_view bytes;
        key.visit([&](auto view) {
            if constexpr (std::is_same_v<decltype(view), QStringView>) {
                units = view;
            } else {
                const std::string_view raw(reinterpret_cast<const char*>(view.data()),
                                           std::size_t(view.size()));
                if (isAscii(raw)) {
                    bytes = raw;
                } else {
                    converted = view.toString();
                    units = converted;
                }
            }
        });
        const Node* members = children(tree, object);
        if (!bytes.data()) {
            buffer.resize(units.size() * 3);
            const qsizetype length = encodeUtf8(units, buffer.data());
            if (length < 0) {
                // A lone surrogate: only a wide key can be equal.
                for (qsizetype i = 0; i < n; ++i)
                    if (members[2 * i].wide() && tree.wide[members[2 * i].payload] == units)
                        return object.payload + 2 * i + 1;
                return -1;
            }
            bytes = std::string_view(buffer.data(), std::size_t(length));
        }
        // Answers' objects are small: a scan beats halving there.
        if (n <= 8) {
            for (qsizetype i = 0; i < n; ++i) {
                const Node k = members[2 * i];
                if (!k.wide() && std::size_t(k.size()) == bytes.size() &&
                    sameBytes(tree.text.data() + k.payload, bytes.data(), k.size()))
                    return object.payload + 2 * i + 1;
            }
            return -1;
        }
        qsizetype low = 0, high = n;
        while (low < high) {
            const qsizetype middle = low + (high - low) / 2;
            const int order = compare(text(tree, members[2 * middle]), {bytes, nullptr});
            if (order == 0) return object.payload + 2 * middle + 1;
            if (order < 0)
                low = middle + 1;
            else
                high = middle;
        }
        return -1;
    }

    static bool allFinite(const Tree* tree, Node node) {
        switch (node.kind()) {
            case Kind::number:
                return std::isfinite(node.number());
            case Kind::array:
            case Kind::object: {
                if (tree->allFinite) return true;
                const Node* child = children(*tree, node);
                const qsizetype count = node.size() * (node.kind() == Kind::object ? 2 : 1);
                for (qsizetype i = 0; i < count; ++i)
                    if (!allFinite(tree, child[i])) return false;
                return true;
            }
            default:
                return true;
        }
    }

    static void write(QByteArray& out, const Tree* tree, Node node) {
        switch (node.kind()) {
            case Kind::bool_:
                out += node.payload ? "true" : "false";
                break;
            case Kind::number:
                writeNumber(out, node.number());
                break;
            case Kind::string:
                writeText(out, text(*tree, node));
                break;
            case Kind::array: {
                out += '[';
                const Node* element = children(*tree, node);
                for (qsizetype i = 0; i < node.size(); ++i) {
                    if (i) out += ',';
                    write(out, tree, element[i]);
                }
                out += ']';
                break;
            }
            case Kind::object: {
                out += '{';
                const Node* member = children(*tree, node);
                for (qsizetype i = 0; i < node.size(); ++i) {  // sorted keys
                    if (i) out += ',';
                    writeText(out, text(*tree, member[2 * i]));
                    out += ':';
                    write(out, tree, member[2 * i + 1]);
                }
                out += '}';
                break;
            }
            case Kind::null:
                out += "null";
                break;
        }
    }

    static QVariant any(const Tree* tree, Node node) {
        switch (node.kind()) {
            case Kind::bool_:
                return QVariant(bool(node.payload));
            case Kind::number: {
                const double x = node.number();
                if (isSmallWhole(x)) return QVariant(qint64(x));
                return QVariant(x);
            }
            case Kind::string:
                return QVariant(text(*tree, node).toString());
            case Kind::array: {
                QVariantList list;
                list.reserve(node.size());
                const Node* element = children(*tree, node);
                for (qsizetype i = 0; i < node.size(); ++i) list.append(any(tree, element[i]));
                return list;
            }
            case Kind::object: {
                QVariantMap map;
                const Node* member = children(*tree, node);
                for (qsizetype i = 0; i < node.size(); ++i)
                    map.insert(map.cend(), text(*tree, member[2 * i]).toString(),
                               any(tree, member[2 * i + 1]));
                return map;
            }
            case Kind::null:
                break;
        }
        return QVariant::fromValue(nullptr);
    }

    static bool equal(const Tree* ta, Node a, const Tree* tb, Node b) {
        if (a.kind() != b.kind()) return false;
        switch (a.kind()) {
            case Kind::bool_:
                return a.payload == b.payload;
            case Kind::number:
                return a.number() == b.number();
            case Kind::string: {
                const Text x = text(*ta, a), y = text(*tb, b);
                if (!x.wide && !y.wide) {
                    if (x.utf8 == y.utf8) return true;
                    // No character below U+0080 has another canonical form.
                    if (isAscii(x.utf8) && isAscii(y.utf8)) return false;
                }
                return TextKit::canonicallyEqual(x.toString(), y.toString());
            }
            case Kind::array: {
                if (a.size() != b.size()) return false;
                const Node* x = children(*ta, a);
                const Node* y = children(*tb, b);
                for (qsizetype i = 0; i < a.size(); ++i)
                    if (!equal(ta, x[i], tb, y[i])) return false;
                return true;
            }
            case Kind::object: {
                if (a.size() != b.size()) return false;
                // Both sorted by key in one order: walk them side by side.
                const Node* x = children(*ta, a);
                const Node* y = children(*tb, b);
                for (qsizetype i = 0; i < 2 * a.size(); i += 2)
                    if (!same(text(*ta, x[i]), text(*tb, y[i])) ||
                        !equal(ta, x[i + 1], tb, y[i + 1]))
                        return false;
                return true;
            }
            case Kind::null:
                return true;
        }
        return false;
    }

private:
    static void writeText(QByteArray& out, Text text) {
        if (!text.wide) return writeString(out, text.utf8);
        const QByteArray utf8 = text.wide->toUtf8();
        writeString(out, std::string_view(utf8.constData(), std::size_t(utf8.size())));
    }
};

// Makes one tree: values are added bottom up, each array and object taking a
// run of node slots that its elements or members then fill.
class VeskJSON::Build {
public:
    Build() : tree_(std::make_unique<Tree>()) {}

    Tree& tree() { return *tree_; }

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
        copyBytes(tree_->text.data() + offset, bytes.data(), size);
        return Node::of(Kind::string, size, quint64(offset));
    }

    Node string(QStringView text) {
        Run<char>& bytes = tree_->text;
        const qsizetype offset = bytes.grow(text.size() * 3);
        const qsizetype length = encodeUtf8(text, bytes.data() + offset);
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

namespace {

// The reader of the old path, Qt's: every text the fast path below does not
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

// Fills a tree from a simdjson document or from Qt's values.
class VeskJSON::Look::Fill {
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
                    !sameBytes(bytes + key.payload, keys[i].data(), key.size()))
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
            for (; j > 0 && compareUtf8(keys[order[j - 1]], keys[i]) > 0; --j)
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

VeskJSON::VeskJSON(const char* utf8) : VeskJSON(QString::fromUtf8(utf8)) {}

VeskJSON::VeskJSON(const char16_t* text) : VeskJSON(QString::fromUtf16(text)) {}

VeskJSON::VeskJSON(QString text) {
    Build build;
    *this = build.done(build.string(text));
}

VeskJSON::VeskJSON(Array elements) {
    Build build;
    const qsizetype first = build.room(elements.size());
    for (qsizetype i = 0; i < elements.size(); ++i) build.set(first + i, build.copy(elements[i]));
    *this = build.done(build.array(first, elements.size()));
}

VeskJSON::VeskJSON(Object members) {
    Build build;
    const qsizetype first = build.room(2 * members.size());
    qsizetype slot = first;
    for (auto it = members.constBegin(); it != members.constEnd(); ++it) {
        build.set(slot++, build.string(it.key()));
        const Node value = build.copy(it.value());
        build.set(slot++, value);
    }
    *this = build.done(build.object(first, members.size()));
}

VeskJSON VeskJSON::array(std::initializer_list<VeskJSON> elements) {
    Build build;
    const auto count = qsizetype(elements.size());
    const qsizetype first = build.room(count);
    qsizetype slot = first;
    for (const VeskJSON& element : elements) {
        const Node node = build.copy(element);
        build.set(slot++, node);
    }
    return build.done(build.array(first, count));
}

VeskJSON VeskJSON::object(std::initializer_list<std::pair<QString, VeskJSON>> members) {
    Build build;
    const auto count = qsizetype(members.size());
    const qsizetype first = build.room(2 * count);
    qsizetype slot = first;
    for (const auto& [key, value] : members) {
        build.set(slot++, build.string(key));
        const Node node = build.copy(value);
        build.set(slot++, node);
    }
    return build.done(build.object(first, count));  // the later of two equal keys wins
}

std::expected<VeskJSON, QJsonParseError> VeskJSON::fromData(const QByteArray& data) {
    const auto byQt = [&data]() -> std::expected<VeskJSON, QJsonParseError> {
        const auto read = readByQt(data);
        if (!read) return std::unexpected(read.error());
        Build build;
        Look::Fill fill(build);
        const Node top = fill.value(*read);
        return build.done(top);
    };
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
    // Strings and keys take fewer bytes than the text; a node stands for
    // every few bytes of it.
    build.tree().text.reserve(size);
    build.tree().nodes.reserve(size / 6 + 1);
    Look::Fill fill(build);
    fill.put(root, 0, -1);
    const Node top = fill.spare;
    if (fill.tooDeep || fill.sawMark || (fill.sawZero && hasVanishingNumber(data))) return byQt();
    return build.done(top);
}

VeskJSON VeskJSON::fromAny(const QVariant& any) {
    Build build;
    Look::Fill fill(build);
    const Node top = fill.value(any);
    return build.done(top);
}

VeskJSON::Optional VeskJSON::operator[](QAnyStringView key) const {
    if (kind() != Kind::object) return {};
    const qsizetype found = Look::find(*tree_, node_, key);
    if (found < 0) return {};
    return VeskJSON((*tree_).nodes[found], tree_);
}

std::optional<VeskJSON::Object> VeskJSON::obj() const {
    if (kind() != Kind::object) return std::nullopt;
    Object members;
    const Tree& tree = *tree_;
    const Node* member = Look::children(tree, node_);
    // Already in the map's order: each goes in at the end.
    for (qsizetype i = 0; i < node_.size(); ++i)
        members.insert(members.cend(), Look::text(tree, member[2 * i]).toString(),
                       VeskJSON(member[2 * i + 1], tree_));
    return members;
}

VeskJSON::Array VeskJSON::arr() const {
    if (kind() != Kind::array) return {};
    Array elements;
    elements.reserve(node_.size());
    const Node* element = Look::children(*tree_, node_);
    for (qsizetype i = 0; i < node_.size(); ++i) elements.append(VeskJSON(element[i], tree_));
    return elements;
}

std::optional<QString> VeskJSON::str() const {
    switch (kind()) {
        case Kind::bool_:
            return node_.payload ? u"true"_s : u"false"_s;
        case Kind::number:
            return veskNumText(node_.number());  // -0.0 gives "0"
        case Kind::string:
            return Look::text(*tree_, node_).toString();
        default:
            return std::nullopt;
    }
}

std::optional<qint64> VeskJSON::int_() const {
    switch (kind()) {
        case Kind::number: {
            const double x = node_.number();
            if (isSmallWhole(x)) return qint64(x);
            return std::nullopt;
        }
        case Kind::string: {
            const Look::Text text = Look::text(*tree_, node_);
            if (text.wide) return Numbers::parseInt64(*text.wide);
            return Numbers::parseInt64(text.utf8.data(), text.utf8.size());
        }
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
            return truncated(node_.number());
        case Kind::string: {
            if (const auto whole = int_()) return whole;
            if (const auto x = num()) return truncated(*x);
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

std::optional<double> VeskJSON::num() const {
    switch (kind()) {
        case Kind::number:
            return node_.number();
        case Kind::string: {
            const Look::Text text = Look::text(*tree_, node_);
            if (text.wide) return Numbers::parseDouble(*text.wide);
            return Numbers::parseDouble(text.utf8.data(), text.utf8.size());
        }
        default:
            return std::nullopt;
    }
}

bool VeskJSON::flag() const {
    switch (kind()) {
        case Kind::bool_:
            return node_.payload;
        case Kind::string: {
            const Look::Text text = Look::text(*tree_, node_);
            return !text.wide && text.utf8 == "true";
        }
        default:
            return false;
    }
}

QVariant VeskJSON::any() const {
    return Look::any(tree_.get(), node_);
}

QByteArray VeskJSON::data() const {
    if (!Look::allFinite(tree_.get(), node_)) return "null"_ba;
    QByteArray out;
    Look::write(out, tree_.get(), node_);
    return out;
}

bool operator==(const VeskJSON& a, const VeskJSON& b) {
    return VeskJSON::Look::equal(a.tree_.get(), a.node_, b.tree_.get(), b.node_);
}

}  // namespace quelt
