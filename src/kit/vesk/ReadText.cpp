/*
 * Independent helpers for chapters, keys, reading progress and paths. They change none of their
 * arguments, and the only thing kept between calls is the set of strip types.
 */
#include "vesk/ReadText.h"

#include "base/TextKit.h"

using namespace Qt::StringLiterals;

namespace quelt::ReadText {

const QSet<QString>& stripTypes() {
    static const QSet<QString> types{u"Манхва"_s, u"Маньхуа"_s};
    return types;
}

bool isOurPicture(QStringView path) {
    return path.startsWith(u"/api/read/i/");
}

bool numberedPerVolume(const QList<ReadChapter>& chapters) {
    QSet<QString> seen;
    for (const ReadChapter& chapter : chapters) {
        // Numbers 1, 2, 1 give true at the third chapter; two chapters with an empty number count
        // as a repeat too.
        if (seen.contains(chapter.n)) return true;
        seen.insert(chapter.n);
    }
    return false;
}

KeyParts split(QStringView key) {
    const qsizetype dash = key.indexOf(u'-');
    if (dash < 0) return {QString(), key.toString()};
    return {key.left(dash).toString(), key.mid(dash + 1).toString()};
}

double markShare(const ReadMark& mark, qint64 pages) {
    // Also keeps the division below from meeting a zero total.
    if (mark.total <= 0) return 0;
    double chapter = 0;
    // For novels page is already in thousandths, so pages is ignored: ch 3, page 500 and total 10
    // give (3 - 1 + 0.5) / 10 = 0.25.
    if (mark.shelf == u"ranobe"_s)
        chapter = double(mark.page) / 1000;
    else if (pages > 0)
        chapter = double(mark.page) / double(pages);
    const double share = (double(mark.ch) - 1 + chapter) / double(mark.total);
    if (share <= 0) return 0;
    if (share > 1) return 1;
    return share;
}

QList<Volume> volumes(const QList<ReadChapter>& chapters) {
    QList<Volume> groups;
    for (const ReadChapter& chapter : chapters) {
        // Only the last group is looked at, so labels 1, 1, 2, 1 make three groups, not two.
        if (groups.isEmpty() || groups.last().v != chapter.v) groups.append({chapter.v, {}});
        groups.last().chapters.append(chapter);
    }
    return groups;
}

QString enc(QStringView text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const auto [c, units] = TextKit::codePointAt(text, i);
        const QStringView character = text.mid(i, units);
        // The bound on c must precede the cast to char: U+2021 would otherwise be cut to 0x21 and
        // pass for "!".
        const bool keep = QChar::isLetterOrNumber(c) || QChar::isMark(c) ||
                          (c < 0x80 && QByteArrayView("-_.!~*'()").contains(char(c)));
        if (keep) {
            out += character;
        } else if (QChar::isSurrogate(c)) {
            // A lone surrogate has no UTF-8 form: it is written as U+FFFD, so
            // the result stays one escaped segment.
            out += u"%EF%BF%BD"_s;
        } else {
            for (const char byte : character.toUtf8()) {
                out += u'%';
                // High half first: "/" is 0x2F and becomes %2F.
                out += QChar(hex[(uchar(byte) >> 4) & 0xF]);
                out += QChar(hex[uchar(byte) & 0xF]);
            }
        }
        // Steps over both halves of a surrogate pair, so one character is never escaped in two
        // parts.
        i += units;
    }
    return out;
}

}  // namespace quelt::ReadText
