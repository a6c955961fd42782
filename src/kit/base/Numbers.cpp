/*
 * Reads and writes number texts independently of the process locale: doubles are read by strtod_l
 * with a fixed C locale, the rest goes through std::from_chars and std::to_chars. The QStringView
 * readers convert to UTF-8 and hand over to the byte versions, which hold the checks. Writers
 * format into a stack buffer and copy the result into a QString.
 */
#include "base/Numbers.h"

#include <locale.h>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdlib>

namespace quelt::Numbers {

namespace {

locale_t cLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return loc;
}

}  // namespace

std::optional<double> parseDouble(const char* data, std::size_t size) {
    if (size == 0) return std::nullopt;
    // strtod skips leading white space; the system refuses it.
    const unsigned char first = static_cast<unsigned char>(data[0]);
    if (std::isspace(first)) return std::nullopt;
    std::string buffer(data, size);  // strtod needs a terminated text
    if (buffer.find('\0') != std::string::npos) return std::nullopt;
    char* end = nullptr;
    // strtod_l sets errno on a range error but does not clear it on success, so an old ERANGE
    // would make a good value fail.
    errno = 0;
    const double value = strtod_l(buffer.c_str(), &end, cLocale());
    if (end != buffer.c_str() + buffer.size()) return std::nullopt;
    if (errno == ERANGE) return std::nullopt;
    return value;
}

std::optional<double> parseDouble(QStringView text) {
    const QByteArray utf8 = text.toUtf8();
    return parseDouble(utf8.constData(), std::size_t(utf8.size()));
}

std::optional<qint64> parseInt64(QStringView text) {
    const QByteArray utf8 = text.toUtf8();
    return parseInt64(utf8.constData(), std::size_t(utf8.size()));
}

std::optional<qint64> parseInt64(const char* data, std::size_t size) {
    const char* begin = data;
    const char* end = data + size;
    if (begin != end && *begin == '+') {
        ++begin;
        // from_chars accepts "-" but not "+", so the plus is skipped by hand; without this test
        // "+-5" would read as -5.
        if (begin != end && *begin == '-') return std::nullopt;
    }
    if (begin == end) return std::nullopt;
    qint64 value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

QString fixed(double x, int decimals) {
    // The largest double has 309 digits before the point; with sign and point that leaves 89
    // decimals. A longer result makes to_chars fail and gives an empty text.
    char buffer[400];
    const auto [ptr, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return {};
    return QString::fromLatin1(buffer, ptr - buffer);
}

QString shortest(double x) {
    char buffer[64];
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, x);
    if (ec != std::errc()) return {};
    return QString::fromLatin1(buffer, ptr - buffer);
}

QString integer(qint64 x) {
    // The longest value, -9223372036854775808, takes 20 characters, so ec needs no check.
    char buffer[32];
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, x);
    return QString::fromLatin1(buffer, ptr - buffer);
}

}  // namespace quelt::Numbers
