/*
 * Walks a JSON text once, from front to back, building no document, and reports the first member
 * name it refuses or the first place it cannot follow. checkNames makes a NameWalker over the
 * caller's bytes; value, object and array call each other down the nesting, all moving one shared
 * cursor, while the place grows with each level. A false from any of them unwinds the whole walk,
 * and run turns it into a failure. Names are decoded before they are judged, so an escaped
 * spelling counts as the name it stands for.
 */
#include "CoreKeys.h"

#include "core/XrayFailure.h"

#include <QSet>

#include <cctype>
#include <string_view>

namespace vesk::tunnel::CoreKeys {

using namespace Qt::StringLiterals;

namespace {

// Deeper than this, a document is not a configuration.
constexpr int maxDepth = 256;

PrepareFailure unreadable() {
    return PrepareFailure(PrepareFailure::Kind::unreadable,
                          quelt::XrayFailure::unreadable().errorDescription());
}

// The root's own members get no leading dot: "" and "outbounds" give "outbounds", while
// "outbounds[0]" and "tag" give "outbounds[0].tag".
QString memberPlace(const QString& parent, const QString& name) {
    return parent.isEmpty() ? name : parent + u'.' + name;
}

// Reads a JSON text token by token and sees every member of every object,
// which a document reader does not (it keeps one of two equal names).
class NameWalker {
public:
    explicit NameWalker(QByteArrayView text) : p_(text.begin()), end_(text.end()) {}

    std::optional<PrepareFailure> run(const QString& root) {
        skipBlanks();
        // A false without a stored failure means broken syntax or too deep nesting, hence the
        // fallback.
        if (!value(root, 0)) return failure_.value_or(unreadable());
        skipBlanks();
        // Anything but blanks after the one top-level value makes the text unreadable.
        if (p_ != end_) return unreadable();
        return std::nullopt;
    }

private:
    // Always false, so that a caller can store the refusal and stop the walk in one return.
    bool refuse(const QString& text) {
        failure_ = PrepareFailure(PrepareFailure::Kind::refused, text);
        return false;
    }
    bool at(char c) const { return p_ < end_ && *p_ == c; }
    void skipBlanks() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }

    bool value(const QString& place, int depth) {
        // The depth limit also bounds the recursion, so a long run of "[" cannot exhaust the
        // stack. The end check must come before the cursor is read below.
        if (depth > maxDepth || p_ >= end_) return false;
        switch (*p_) {
            case '{':
                return object(place, depth);
            case '[':
                return array(place, depth);
            case '"':
                return string(nullptr, nullptr);
            default:
                break;
        }
        // A number or a literal; the document reader judges its spelling.
        const char* start = p_;
        // isalnum is undefined for negative values, which a plain char may hold, hence the cast.
        while (p_ < end_ && (std::isalnum(static_cast<unsigned char>(*p_)) || *p_ == '-' ||
                             *p_ == '+' || *p_ == '.'))
            ++p_;
        // An empty run means a character no value starts with; this is also how "[1,]" fails.
        return p_ != start;
    }

    bool object(const QString& place, int depth) {
        ++p_;
        skipBlanks();
        if (at('}')) {
            ++p_;
            return true;
        }
        // One set for each object: the same name may stand again in a nested or neighbouring
        // object.
        QSet<QString> seen;
        for (;;) {
            // Checked again after each comma, so "{"a":1,}" is unreadable.
            if (!at('"')) return false;
            QString key;
            bool ascii = true;
            if (!string(&key, &ascii)) return false;
            const QString here = memberPlace(place, key);
            // Must precede the comparison, since folded changes only A to Z.
            if (!ascii) return refuse(u"в настройке имя поля не латиницей: «%1»"_s.arg(here));
            const QString fold = folded(key);
            // "Tag" after "tag" folds to the same entry and is refused, named as written the
            // second time.
            if (seen.contains(fold))
                return refuse(u"в настройке поле «%1» повторяется"_s.arg(here));
            seen.insert(fold);
            skipBlanks();
            if (!at(':')) return false;
            ++p_;
            skipBlanks();
            if (!value(here, depth + 1)) return false;
            skipBlanks();
            if (at(',')) {
                ++p_;
                skipBlanks();
                continue;
            }
            if (!at('}')) return false;
            ++p_;
            return true;
        }
    }

    bool array(const QString& place, int depth) {
        ++p_;
        skipBlanks();
        if (at(']')) {
            ++p_;
            return true;
        }
        for (int index = 0;; ++index) {
            if (!value(place + u'[' + QString::number(index) + u']', depth + 1)) return false;
            skipBlanks();
            if (at(',')) {
                ++p_;
                skipBlanks();
                continue;
            }
            if (!at(']')) return false;
            ++p_;
            return true;
        }
    }

    static int hexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // A string from its opening quote; its text decoded into `out` when given.
    bool string(QString* out, bool* ascii) {
        ++p_;
        while (p_ < end_) {
            const char c = *p_;
            if (c == '"') {
                ++p_;
                return true;
            }
            if (static_cast<unsigned char>(c) >= 0x80) {
                // The whole run of high bytes is decoded at once, so a multi-byte character is
                // never split.
                const char* start = p_;
                while (p_ < end_ && static_cast<unsigned char>(*p_) >= 0x80) ++p_;
                if (ascii) *ascii = false;
                if (out) out->append(QString::fromUtf8(start, p_ - start));
                continue;
            }
            if (c != '\\') {
                if (out) out->append(QLatin1Char(c));
                ++p_;
                continue;
            }
            if (end_ - p_ < 2) return false;
            const char escaped = p_[1];
            p_ += 2;
            if (escaped != 'u') {
                // The two tables run in parallel: "n" is at index 5 in the first, and index 5 of
                // the second is the line feed.
                static constexpr std::string_view from = "\"\\/bfnrt";
                static constexpr std::string_view to = "\"\\/\b\f\n\r\t";
                const std::size_t index = from.find(escaped);
                if (index == std::string_view::npos) return false;
                if (out) out->append(QLatin1Char(to[index]));
                continue;
            }
            if (end_ - p_ < 4) return false;
            char16_t unit = 0;
            for (int i = 0; i < 4; ++i) {
                const int digit = hexDigit(p_[i]);
                if (digit < 0) return false;
                // Four digits fill 16 bits at most: "0041" goes 0, 0, 4, 65, which is "A". A
                // surrogate pair arrives as two escapes, appended one after the other.
                unit = char16_t(unit * 16 + digit);
            }
            p_ += 4;
            if (unit >= 0x80 && ascii) *ascii = false;
            if (out) out->append(QChar(unit));
        }
        return false;
    }

    // The cursor never passes end_; both point into the caller's bytes, which must outlive the
    // walker.
    const char* p_;
    const char* end_;
    std::optional<PrepareFailure> failure_;
};

}  // namespace

QString folded(QStringView name) {
    QString out = name.toString();
    for (QChar& c : out)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
    return out;
}

std::optional<PrepareFailure> checkNames(QByteArrayView json, const QString& root) {
    return NameWalker(json).run(root);
}

}  // namespace vesk::tunnel::CoreKeys
