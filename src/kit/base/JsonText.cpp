#include "base/JsonText.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cstdint>
#include <cstring>

namespace quelt::JsonText {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool isStrictNumber(const char* p, const char* end) {
    if (p < end && *p == '-') ++p;
    if (p == end || !isDigit(*p)) return false;
    if (*p == '0') {
        ++p;
    } else {
        while (p < end && isDigit(*p)) ++p;
    }
    if (p < end && *p == '.') {
        ++p;
        if (p == end || !isDigit(*p)) return false;
        while (p < end && isDigit(*p)) ++p;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) ++p;
        if (p == end || !isDigit(*p)) return false;
        while (p < end && isDigit(*p)) ++p;
    }
    return p == end;
}

// Skips string content that needs no look (no '"', '\\' or control
// character), eight bytes at a time: configurations are mostly strings and
// are read on every connect.
const char* skipPlainText(const char* p, const char* end) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        const std::uint64_t quote = word ^ (ones * '"');
        const std::uint64_t backslash = word ^ (ones * '\\');
        // A byte is flagged when it is zero in `quote` or `backslash`, or below
        // 0x20 in `word`; a borrow may flag a later byte too, which only sends
        // it to the byte-wise look.
        const std::uint64_t flagged = ((quote - ones) & ~quote) |
                                      ((backslash - ones) & ~backslash) |
                                      ((word - ones * 0x20) & ~word);
        if (flagged & highs) break;
        p += 8;
    }
    return p;
}

// Indented documents are largely runs of spaces.
const char* skipSpaces(const char* p, const char* end) {
    constexpr std::uint64_t spaces = 0x2020202020202020u;
    for (std::uint64_t word; end - p >= 8; p += 8) {
        std::memcpy(&word, p, sizeof word);
        if (word != spaces) break;
    }
    while (p < end && *p == ' ') ++p;
    return p;
}

// Qt's reader accepts a few forms that standard JSON refuses: a raw control
// character inside a string and numbers such as ".5" or "1.". This runs only
// on text that Qt has read, so every other token is already well formed and a
// plain scan of strings and number tokens is enough.
bool hasOnlyStandardTokens(QByteArrayView json) {
    const char* p = json.data();
    const char* const end = p + json.size();
    while (p < end) {
        const char c = *p;
        if (c == '"') {
            for (++p;;) {
                p = skipPlainText(p, end);
                if (p >= end || *p == '"') break;
                if (*p == '\\') {
                    p += 2;
                } else if (static_cast<unsigned char>(*p) < 0x20) {
                    return false;
                } else {
                    ++p;
                }
            }
            ++p;
        } else if (c == '-' || c == '.' || isDigit(c)) {
            const char* q = p;
            while (q < end &&
                   (isDigit(*q) || *q == '.' || *q == '-' || *q == '+' || *q == 'e' || *q == 'E'))
                ++q;
            if (!isStrictNumber(p, q)) return false;
            p = q;
        } else if (c == ' ') {
            p = skipSpaces(p, end);
        } else {
            ++p;
        }
    }
    return true;
}

}  // namespace

std::optional<QJsonObject> object(const QByteArray& utf8) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    if (!hasOnlyStandardTokens(utf8)) return std::nullopt;
    return document.object();
}

std::optional<QJsonObject> object(const QString& text) {
    return object(text.toUtf8());
}

std::optional<QString> compact(const QJsonObject& root) {
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Compact);
    if (bytes.isEmpty()) return std::nullopt;
    // In compact output a "/" can only stand inside a string (names included),
    // so escaping every one of them is exact. One pass: QByteArray::replace
    // moves the tail once per slash.
    const qsizetype slashes = bytes.count('/');
    if (slashes == 0) return QString::fromUtf8(bytes);
    QByteArray escaped(bytes.size() + slashes, Qt::Uninitialized);
    char* out = escaped.data();
    for (const char c : bytes) {
        if (c == '/') *out++ = '\\';
        *out++ = c;
    }
    return QString::fromUtf8(escaped);
}

}  // namespace quelt::JsonText
