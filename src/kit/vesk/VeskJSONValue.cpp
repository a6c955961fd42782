// The value itself: its makers, its readers, its lookups and equality; the
// reading of text and the writing are the Reader's and the Writer's.
#include "vesk/VeskJSON.h"

#include "base/Numbers.h"
#include "base/TextKit.h"
#include "vesk/VeskJSONQtReader.h"
#include "vesk/VeskJSONReader.h"
#include "vesk/VeskJSONTree.h"
#include "vesk/VeskJSONWriter.h"
#include "vesk/VeskNumText.h"

#include <QVarLengthArray>

#include <cmath>
#include <string_view>
#include <type_traits>

using namespace Qt::StringLiterals;

namespace quelt {

// The downcast relies on tree_ pointing at a Tree and not being null, so only a string, an array
// or an object may come this way: a bool, a number and null have no tree.
const VeskJSON::Tree& VeskJSON::Holder::operator*() const {
    return static_cast<const Tree&>(*tree_);
}

// Unlike operator*, this may be called without a tree: a null pointer stays null through the cast,
// and any(), data() and == pass it on as it is.
const VeskJSON::Tree* VeskJSON::Holder::get() const {
    return static_cast<const Tree*>(tree_);
}

// Deletes as Tree, the type that owns the nodes and texts, and not as the Counted base the holder
// keeps.
void VeskJSON::Holder::free(Counted* tree) {
    delete static_cast<Tree*>(tree);
}

// Gives the index in tree.nodes of the value under `key`, or -1. An object of n members takes 2n
// nodes from its payload on, key and value in turn, so with payload 10 the match at member 3 gives
// 10 + 6 + 1 = 17. The key is first brought to UTF-8, the form in which keys that are not wide are
// stored.
qsizetype VeskJSON::Look::find(const Tree& tree, Node object, QAnyStringView key) {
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
            // ASCII bytes mean the same in Latin-1 and UTF-8, so such a key is compared in place,
            // without a copy. Others go through `converted`, which is declared outside the lambda
            // because `units` still points into it afterwards.
            const std::string_view raw(reinterpret_cast<const char*>(view.data()),
                                       std::size_t(view.size()));
            if (veskjson::isAscii(raw)) {
                bytes = raw;
            } else {
                converted = view.toString();
                units = converted;
            }
        }
    });
    const Node* members = children(tree, object);
    // No bytes were taken: the key is UTF-16, was converted to it, or is an empty view with a null
    // pointer.
    if (!bytes.data()) {
        // Three bytes for each UTF-16 unit always suffice: a single unit takes at most three, a
        // surrogate pair four for its two. Keys of up to 85 units fit the buffer on the stack.
        buffer.resize(units.size() * 3);
        const qsizetype length = veskjson::encodeUtf8(units, buffer.data());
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
        // Wide keys are passed over, since a key that could be encoded as UTF-8 has no lone
        // surrogate. Sizes are compared first, so the byte comparison stays inside the stored
        // text.
        for (qsizetype i = 0; i < n; ++i) {
            const Node k = members[2 * i];
            if (!k.wide() && std::size_t(k.size()) == bytes.size() &&
                veskjson::sameBytes(tree.text.data() + k.payload, bytes.data(), k.size()))
                return object.payload + 2 * i + 1;
        }
        return -1;
    }
    // Halving needs the members sorted by compare(), the order every built object must keep. The
    // match, if there is one, lies in [low, high): with n = 9 the first probe is member 4, and a
    // smaller key there moves low to 5.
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

// Recurses over the nodes and touches `tree` only for strings, arrays and objects, so it may be
// null for the other kinds.
QVariant VeskJSON::Look::any(const Tree* tree, Node node) {
    switch (node.kind()) {
        case Kind::bool_:
            return QVariant(bool(node.payload));
        case Kind::number: {
            // A small whole number leaves as an integer and any other as a double: 3.0 becomes
            // qint64 3, 2.5 stays 2.5.
            const double x = node.number();
            if (veskjson::isSmallWhole(x)) return QVariant(qint64(x));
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
            // Keys are stored sorted, so the end is the right hint for each insertion and spares a
            // search.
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
    // JSON null becomes a valid QVariant holding nullptr, which a caller can tell from an invalid,
    // empty one.
    return QVariant::fromValue(nullptr);
}

// Compares by value across two trees, which may be the same one or, for kinds without children or
// text, null. Kinds never mix: the number 1 and the string "1" differ.
bool VeskJSON::Look::equal(const Tree* ta, Node a, const Tree* tb, Node b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case Kind::bool_:
            return a.payload == b.payload;
        case Kind::number:
            // Plain double comparison: 0.0 equals -0.0, and NaN equals nothing, so a value with a
            // NaN inside differs even from itself.
            return a.number() == b.number();
        case Kind::string: {
            const Text x = text(*ta, a), y = text(*tb, b);
            // Equal bytes settle most of the work without building a QString. The shortcut to
            // "different" needs both sides to be ASCII, because the Kelvin sign U+212A is
            // canonically the letter K.
            if (!x.wide && !y.wide) {
                if (x.utf8 == y.utf8) return true;
                // No character below U+0080 has another canonical form.
                if (veskjson::isAscii(x.utf8) && veskjson::isAscii(y.utf8)) return false;
            }
            return TextKit::canonicallyEqual(x.toString(), y.toString());
        }
        case Kind::array: {
            // The sizes must agree before the loop, which reads both child lists with one index.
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
                if (!same(text(*ta, x[i]), text(*tb, y[i])) || !equal(ta, x[i + 1], tb, y[i + 1]))
                    return false;
            return true;
        }
        case Kind::null:
            return true;
    }
    return false;
}

VeskJSON::VeskJSON(const char* utf8) : VeskJSON(QString::fromUtf8(utf8)) {}

VeskJSON::VeskJSON(const char16_t* text) : VeskJSON(QString::fromUtf16(text)) {}

// Like the makers below, fills a Build and takes over the value that done() makes of its root
// node.
VeskJSON::VeskJSON(QString text) {
    Build build;
    *this = build.done(build.string(text));
}

// The slots for the elements are reserved together before any is copied, because children() is
// read as one unbroken run; what a nested element brings along must not land between them.
VeskJSON::VeskJSON(Array elements) {
    Build build;
    const qsizetype first = build.room(elements.size());
    for (qsizetype i = 0; i < elements.size(); ++i) build.set(first + i, build.copy(elements[i]));
    *this = build.done(build.array(first, elements.size()));
}

VeskJSON::VeskJSON(Object members) {
    Build build;
    // Two slots for each member, key then value, the layout find() and equal() step through. The
    // map hands its keys over in sorted order.
    const qsizetype first = build.room(2 * members.size());
    qsizetype slot = first;
    for (auto it = members.constBegin(); it != members.constEnd(); ++it) {
        build.set(slot++, build.string(it.key()));
        const Node value = build.copy(it.value());
        build.set(slot++, value);
    }
    *this = build.done(build.object(first, members.size()));
}

std::expected<VeskJSON, QJsonParseError> VeskJSON::fromData(const QByteArray& data) {
    return Reader::read(data);
}

VeskJSON VeskJSON::fromAny(const QVariant& any) {
    return QtReader::adopt(any);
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

// Unlike the map of the constructor above, the list comes in the caller's order and may repeat a
// key. Settling that is left to build.object(): {"b": 1, "a": 2, "b": 3} ends as "a": 2, "b": 3.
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

// Gives an empty Optional for a missing key and for a value that is no object; a member that is
// JSON null is found and comes back as a value. The result shares this tree instead of copying its
// part, and so keeps the whole tree alive.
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

// A value that is no array gives an empty list, so callers can loop without a check but cannot
// tell it from an empty array. The elements share this tree.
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

// Never rounds: 3.0 gives 3, 2.5 gives nothing. A bool is not read as 0 or 1.
std::optional<qint64> VeskJSON::int_() const {
    switch (kind()) {
        case Kind::number: {
            const double x = node_.number();
            if (veskjson::isSmallWhole(x)) return qint64(x);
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

// The looser sibling of int_(): fractions are cut toward zero, so 2.9 gives 2 and -2.9 gives -2.
std::optional<qint64> VeskJSON::long_() const {
    const auto truncated = [](double x) -> std::optional<qint64> {
        // Converting a double outside the range of qint64 is undefined, so the limit is tested
        // before the cast.
        if (!(std::fabs(x) < veskjson::longLimit)) return std::nullopt;  // NaN and infinities too
        return qint64(std::trunc(x));
    };
    switch (kind()) {
        case Kind::number:
            return truncated(node_.number());
        case Kind::string: {
            // The integer reading goes first because a double holds whole numbers exactly only up
            // to 2^53: "9007199254740993" would lose its last digit by way of num(). Text such as
            // "2.9" falls through to the next line.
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

// True only for the bool true and the exact string "true"; the number 1, "TRUE" and null all give
// false.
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
    return Writer::write(tree_.get(), node_);
}

// String values that differ only in canonical form are equal here, so equal values may still write
// different bytes with data().
bool operator==(const VeskJSON& a, const VeskJSON& b) {
    return VeskJSON::Look::equal(a.tree_.get(), a.node_, b.tree_.get(), b.node_);
}

}  // namespace quelt
