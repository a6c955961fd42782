/*
 * Turns Unicode domain labels into their ASCII form. domain splits the name at dots, copies ASCII
 * labels and passes the others to encode. encode copies the ASCII characters first, then writes
 * the others in ascending code point order, each as a variable-length number whose digit
 * thresholds adapt after every insertion. Case is not mapped and label length is not checked, so
 * callers must do both where they matter.
 */
#include "base/Punycode.h"

#include <QChar>
#include <QList>

#include <cstdint>
#include <limits>

namespace quelt::Punycode {

namespace {

// The parameters RFC 3492 fixes for Punycode; with any other value, standard decoders would
// misread the result.
constexpr std::int64_t base = 36;
constexpr std::int64_t tMin = 1;
constexpr std::int64_t tMax = 26;
constexpr std::int64_t skew = 38;
constexpr std::int64_t damp = 700;
constexpr std::int64_t initialBias = 72;
constexpr std::int64_t initialN = 128;
constexpr std::int64_t maxValue = std::numeric_limits<std::int64_t>::max();

// Unicode scalar values of the text; an unpaired surrogate is not a scalar
// value and is read as U+FFFD, as any UTF-8 conversion of it would.
QList<char32_t> scalars(QStringView text) {
    QList<char32_t> out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out.append(QChar::surrogateToUcs4(u, text[i + 1].unicode()));
            ++i;
        } else if (QChar::isSurrogate(u)) {
            out.append(U'\uFFFD');
        } else {
            out.append(u);
        }
    }
    return out;
}

char digit(std::int64_t d) {
    return d < 26 ? char('a' + d) : char('0' + (d - 26));
}

// Derives the bias for the next number from the delta just written. The first delta includes the
// jump up from 128, so it is damped by 700 instead of 2. handled counts the new character too and
// is therefore at least 1, which keeps the division defined.
std::int64_t adapt(std::int64_t delta, std::int64_t handled, bool first) {
    delta = first ? delta / damp : delta / 2;
    delta += delta / handled;
    std::int64_t k = 0;
    while (delta > ((base - tMin) * tMax) / 2) {
        delta /= base - tMin;
        k += base;
    }
    return k + (base - tMin + 1) * delta / (delta + skew);
}

bool isAscii(QStringView text) {
    for (const QChar c : text)
        if (c.unicode() > 127) return false;
    return true;
}

}  // namespace

std::optional<QString> encode(QStringView label) {
    const QList<char32_t> input = scalars(label);
    QString out;
    out.reserve(input.size() * 2);
    for (const char32_t c : input)
        if (c < 128) out.append(QChar(char16_t(c)));
    const std::int64_t basic = out.size();
    std::int64_t handled = basic;
    if (basic > 0) out.append(u'-');

    std::int64_t n = initialN;
    std::int64_t delta = 0;
    std::int64_t bias = initialBias;
    const std::int64_t total = input.size();
    while (handled < total) {
        std::int64_t m = maxValue;
        for (const char32_t c : input)
            if (std::int64_t(c) >= n && std::int64_t(c) < m) m = c;
        // Overflow cannot happen for any text that fits in memory; the checks
        // keep the arithmetic defined all the same.
        if (m - n > (maxValue - delta) / (handled + 1)) return std::nullopt;
        // Each code point skipped between n and m costs handled + 1 insertion places. For "bücher"
        // that is (252 - 128) * 6 = 744, and the "b" before the "ü" then makes 745.
        delta += (m - n) * (handled + 1);
        n = m;
        for (const char32_t c : input) {
            if (std::int64_t(c) < n) {
                if (delta == maxValue) return std::nullopt;
                ++delta;
            }
            // Every occurrence of n is written in this pass, in text order; delta restarts at 0
            // after each, so it counts only the places passed since the last one.
            if (std::int64_t(c) != n) continue;
            // With 745 and bias 72, t is 1 at k = 36 and k = 72, giving 10 ("k") and 21 ("v"); the
            // 0 left over ends the number as "a", hence "bcher-kva".
            std::int64_t q = delta;
            for (std::int64_t k = base;; k += base) {
                const std::int64_t t = k <= bias ? tMin : k >= bias + tMax ? tMax : k - bias;
                if (q < t) break;
                out.append(QChar(digit(t + (q - t) % (base - t))));
                q = (q - t) / (base - t);
            }
            out.append(QChar(digit(q)));
            bias = adapt(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        // This extra 1 carries the insertion position past the end of the text and back to its
        // start, which belongs to n + 1.
        ++delta;
        ++n;
    }
    return out;
}

std::optional<QString> domain(QStringView name) {
    QString out;
    out.reserve(name.size() * 2);
    bool firstLabel = true;
    for (const QStringView label : name.tokenize(u'.')) {
        if (!firstLabel) out.append(u'.');
        firstLabel = false;
        if (isAscii(label)) {
            out.append(label);
            continue;
        }
        const std::optional<QString> encoded = encode(label);
        if (!encoded) return std::nullopt;
        out.append(u"xn--");
        out.append(*encoded);
    }
    return out;
}

}  // namespace quelt::Punycode
