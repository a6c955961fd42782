// Filling a translation's placeholders, on any pattern and arguments (the
// input's first line is the pattern, each further line an argument): with no
// arguments only "%%" changes, and arguments are put in as they stand, never
// read again as placeholders, whatever they hold.
#include "base/Localized.h"

#include "FuzzSupport.h"

#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace {

using quelt::fuzz::check;

QString percentsJoined(const QString& pattern) {
    QString out;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        out.append(pattern[i]);
        if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] == u'%') ++i;
    }
    return out;
}

// Stand-ins that occur nowhere else: characters of the private use area.
QChar marker(qsizetype k) {
    return QChar(char16_t(0xE000 + k));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList lines = text.split(u'\n');
    const QString pattern = lines.takeFirst();
    const QStringList args = lines.mid(0, 12);

    check(quelt::fillPlaceholders(pattern, {}) == percentsJoined(pattern));
    if (!pattern.contains(u'%')) check(quelt::fillPlaceholders(pattern, args) == pattern);

    for (QChar c : pattern)
        if (c.unicode() >= 0xE000 && c.unicode() < 0xE000 + 12) return 0;
    QStringList markers;
    for (qsizetype k = 0; k < args.size(); ++k) markers.append(QString(marker(k)));
    const QString marked = quelt::fillPlaceholders(pattern, markers);
    QString expected;
    for (QChar c : marked) {
        const qsizetype k = c.unicode() - 0xE000;
        if (k >= 0 && k < args.size())
            expected += args[k];
        else
            expected += c;
    }
    check(quelt::fillPlaceholders(pattern, args) == expected);
    return 0;
}
