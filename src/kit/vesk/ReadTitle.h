// A reader title page with its chapters in the answer's order.
#pragma once

#include "vesk/ReadChapter.h"
#include "vesk/ReadItem.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quelt {

struct ReadTitle {
    ReadItem item;
    qint64 uploaded = 0;
    QString about;
    QStringList genres;
    QStringList authors;
    bool licensed = false;
    QList<ReadChapter> chapters;

    friend bool operator==(const ReadTitle& a, const ReadTitle& b);
};

}  // namespace quelt
