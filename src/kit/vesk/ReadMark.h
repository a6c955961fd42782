// A reading position on one title of the reader's library. Its stored form
// has the field names as keys and needs all eleven of them.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <expected>

namespace quelt {

struct ReadMark {
    QString shelf;  // library section; "ranobe" holds the novels
    QString slug;   // the title within its section
    QString name;
    QString cover;  // picture path
    QString type;   // the work's type as a display word ("Манхва")
    QString key;    // the chapter being read (a ReadChapter key)
    qint64 ch = 1;  // ordinal of that chapter, from 1
    qint64 total = 0;
    // Page index in the chapter; on the "ranobe" shelf thousandths of its text.
    qint64 page = 0;
    qint64 fresh = 0;
    qint64 at = 0;  // as the service sends it

    QString bookID() const { return shelf + u'/' + slug; }

    friend bool operator==(const ReadMark& a, const ReadMark& b);

    QJsonObject encode() const;
    static std::expected<ReadMark, QString> decode(const QJsonValue& value);
};

}  // namespace quelt
