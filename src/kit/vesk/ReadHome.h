// The reader's home shelves.
#pragma once

#include "vesk/ReadItem.h"
#include "vesk/ReadMark.h"

#include <QList>

namespace quelt {

struct ReadHome {
    // Marks, not items: ReadParse::home drops an entry here that lacks a key, besides shelf and
    // slug.
    QList<ReadMark> cont;  // titles to continue
    QList<ReadItem> saved;
    QList<ReadItem> hot;
    QList<ReadItem> fresh;
    QList<ReadItem> season;
    QList<ReadItem> manhwa;
    QList<ReadItem> ranobe;
    QList<ReadItem> legends;
    QList<ReadItem> newbies;
    QList<ReadItem> manga;

    // Returns the same object on each call, so nobody owns or frees it.
    static const ReadHome& empty();

    friend bool operator==(const ReadHome& a, const ReadHome& b) = default;
};

}  // namespace quelt
