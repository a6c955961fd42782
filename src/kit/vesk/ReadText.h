// Small rules of the reader's screens: which titles scroll as one strip,
// which pictures are the service's own, how chapters group into volumes, how
// far a reading position has got, and how a path segment is escaped.
#pragma once

#include "vesk/ReadChapter.h"
#include "vesk/ReadMark.h"

#include <QList>
#include <QSet>
#include <QString>

namespace quelt::ReadText {

// The work types read as one vertical strip ("Манхва", "Маньхуа"); exact,
// case-sensitive.
const QSet<QString>& stripTypes();

// The service's own reader pictures, under "/api/read/i/".
bool isOurPicture(QStringView path);

// True when a chapter number repeats: the numbers restart in each volume.
bool numberedPerVolume(const QList<ReadChapter>& chapters);

struct KeyParts {
    QString v;
    QString n;
    bool operator==(const KeyParts&) const = default;
};
// A chapter key split at its first "-" into volume and number ("3-12-a"
// gives 3 and 12-a; "12" gives "" and 12).
KeyParts split(QStringView key);

// The share of the title read, 0 to 1; `pages` is the number of pages of the
// mark's chapter.
double markShare(const ReadMark& mark, qint64 pages);

struct Volume {
    QString v;
    QList<ReadChapter> chapters;
    bool operator==(const Volume&) const = default;
};
// Neighbouring chapters of one volume label grouped, in order.
QList<Volume> volumes(const QList<ReadChapter>& chapters);

// Percent-encoded UTF-8, keeping letters, marks and digits of every script
// and -_.!~*'() as they are.
QString enc(QStringView text);

}  // namespace quelt::ReadText
