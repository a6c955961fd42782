// Writing a VeskJSON value as compact JSON text.
#include "vesk/VeskJSONWriter.h"

#include <charconv>
#include <cmath>
#include <string_view>

using namespace Qt::StringLiterals;

namespace quelt {

namespace {

void writeNumber(QByteArray& out, double x) {
    char buffer[64];
    const auto [end, ec] = veskjson::isSmallWhole(x)
                               ? std::to_chars(buffer, buffer + sizeof buffer, qint64(x))
                               : std::to_chars(buffer, buffer + sizeof buffer, x);
    if (ec == std::errc()) out.append(buffer, end - buffer);
}

constexpr char hex[] = "0123456789abcdef";

// The bytes of a string between its quotes.
void writeEscaped(QByteArray& out, std::string_view utf8) {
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
}

void writeString(QByteArray& out, std::string_view utf8) {
    out += '"';
    writeEscaped(out, utf8);
    out += '"';
}

// A string with a lone surrogate, which UTF-8 cannot carry: its runs of whole
// characters as UTF-8, each lone half as its escape, which Qt's reader reads
// back as that half. (QString::toUtf8 would write "?" for it, so a key would
// read back as another key and sort elsewhere.)
void writeWideString(QByteArray& out, const QString& text) {
    out += '"';
    const qsizetype n = text.size();
    qsizetype run = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (!QChar::isSurrogate(c)) continue;
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        const QByteArray utf8 = QStringView(text).sliced(run, i - run).toUtf8();
        writeEscaped(out, std::string_view(utf8.constData(), std::size_t(utf8.size())));
        out += "\\u";
        for (const int shift : {12, 8, 4, 0}) out += hex[(c >> shift) & 0xF];
        run = i + 1;
    }
    const QByteArray utf8 = QStringView(text).sliced(run).toUtf8();
    writeEscaped(out, std::string_view(utf8.constData(), std::size_t(utf8.size())));
    out += '"';
}

}  // namespace

bool VeskJSON::Writer::allFinite(const Tree* tree, Node node) {
    switch (node.kind()) {
        case Kind::number:
            return std::isfinite(node.number());
        case Kind::array:
        case Kind::object: {
            if (tree->allFinite) return true;
            const Node* child = Look::children(*tree, node);
            const qsizetype count = node.size() * (node.kind() == Kind::object ? 2 : 1);
            for (qsizetype i = 0; i < count; ++i)
                if (!allFinite(tree, child[i])) return false;
            return true;
        }
        default:
            return true;
    }
}

void VeskJSON::Writer::writeValue(QByteArray& out, const Tree* tree, Node node) {
    switch (node.kind()) {
        case Kind::bool_:
            out += node.payload ? "true" : "false";
            break;
        case Kind::number:
            writeNumber(out, node.number());
            break;
        case Kind::string:
            writeText(out, Look::text(*tree, node));
            break;
        case Kind::array: {
            out += '[';
            const Node* element = Look::children(*tree, node);
            for (qsizetype i = 0; i < node.size(); ++i) {
                if (i) out += ',';
                writeValue(out, tree, element[i]);
            }
            out += ']';
            break;
        }
        case Kind::object: {
            out += '{';
            const Node* member = Look::children(*tree, node);
            for (qsizetype i = 0; i < node.size(); ++i) {  // sorted keys
                if (i) out += ',';
                writeText(out, Look::text(*tree, member[2 * i]));
                out += ':';
                writeValue(out, tree, member[2 * i + 1]);
            }
            out += '}';
            break;
        }
        case Kind::null:
            out += "null";
            break;
    }
}

void VeskJSON::Writer::writeText(QByteArray& out, Look::Text text) {
    if (!text.wide) return writeString(out, text.utf8);
    writeWideString(out, *text.wide);
}

QByteArray VeskJSON::Writer::write(const Tree* tree, Node node) {
    if (!allFinite(tree, node)) return "null"_ba;
    QByteArray out;
    writeValue(out, tree, node);
    return out;
}

}  // namespace quelt
