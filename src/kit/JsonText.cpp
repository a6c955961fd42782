#include "JsonText.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace quelt::JsonText {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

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
            for (++p; p < end && *p != '"'; ++p) {
                if (*p == '\\') {
                    ++p;
                } else if (static_cast<unsigned char>(*p) < 0x20) {
                    return false;
                }
            }
            ++p;
        } else if (c == '-' || c == '.' || isDigit(c)) {
            const char* q = p;
            while (q < end && (isDigit(*q) || *q == '.' || *q == '-' || *q == '+' || *q == 'e' ||
                               *q == 'E'))
                ++q;
            if (!isStrictNumber(p, q)) return false;
            p = q;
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

std::optional<QJsonObject> object(const QString& text) { return object(text.toUtf8()); }

std::optional<QString> compact(const QJsonObject& root) {
    QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Compact);
    if (bytes.isEmpty()) return std::nullopt;
    // In compact output a "/" can only stand inside a string (names included),
    // so escaping every one of them is exact.
    bytes.replace('/', QByteArrayView("\\/"));
    return QString::fromUtf8(bytes);
}

}  // namespace quelt::JsonText
