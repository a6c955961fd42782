/*
 * Looks texts up through Qt's translation and fills their placeholders in one left-to-right pass.
 * Arguments go straight to the output and are not scanned again, so a "%" inside one stays
 * literal. Unnumbered placeholders share a running counter, which a filled positional one leaves
 * alone.
 */
#include "base/Localized.h"

#include <QCoreApplication>

namespace quelt {

QString localized(const char* key, const char* context) {
    return QCoreApplication::translate(context, key);
}

QString fillPlaceholders(const QString& pattern, const QStringList& args) {
    QString out;
    out.reserve(pattern.size() + 16);
    qsizetype next = 0;  // the argument an unnumbered placeholder takes
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = pattern[i];
        if (c != u'%' || i + 1 >= n) {
            out.append(c);
            continue;
        }
        if (pattern[i + 1] == u'%') {
            out.append(u'%');
            ++i;
            continue;
        }
        // Optional position "N$".
        qsizetype j = i + 1;
        qsizetype position = -1;
        {
            qsizetype k = j;
            qsizetype value = 0;
            while (k < n && pattern[k].isDigit() && pattern[k].unicode() < 128) {
                value = value * 10 + (pattern[k].unicode() - '0');
                ++k;
                // Bounds the value on long digit runs: "%1234$@" stops before the 4, finds no "$"
                // there and is not positional.
                if (value > 99) break;
            }
            if (k > j && k < n && pattern[k] == u'$') {
                position = value - 1;
                j = k + 1;
            }
        }
        // Conversion: "@", "d", "ld", "lld", "u", "lu", "llu".
        qsizetype len = 0;
        if (j < n && pattern[j] == u'@') {
            len = 1;
        } else {
            qsizetype k = j;
            while (k < n && pattern[k] == u'l' && k - j < 2) ++k;
            if (k < n && (pattern[k] == u'd' || pattern[k] == u'u' || pattern[k] == u'i'))
                len = k - j + 1;
        }
        const qsizetype index = position >= 0 ? position : next;
        if (len == 0 || index < 0 || index >= args.size()) {
            // Only the "%" is copied; the characters after it follow as ordinary text.
            out.append(c);
            continue;
        }
        out.append(args[index]);
        if (position < 0) ++next;
        // The loop's ++i completes the step: for "%2$lld" at i = 0, j is 3 and len 3, so i becomes
        // 5.
        i = j + len - 1;
    }
    return out;
}

}  // namespace quelt
