// A title of the reader's library as a list shows it.
#pragma once

#include "vesk/ReadMark.h"

#include <QString>

#include <optional>

namespace quelt {

struct ReadItem {
    QString shelf{};
    QString slug{};
    QString name{};
    QString orig{};  // the name in the source language
    QString cover{};
    QString type{};  // the work's type as a display word
    qint64 age = 0;
    double rating = 0;
    qint64 votes = 0;
    std::optional<qint64> year{};
    QString status{};
    std::optional<QString> from{};
    std::optional<ReadMark> mark{};  // the user's reading position
    std::optional<QString> ch{};     // a chapter label sent with the item
    qint64 chAt = 0;

    QString id() const { return shelf + u'/' + slug; }
    // Read as one vertical strip (manhwa and manhua).
    bool isStrip() const;

    friend bool operator==(const ReadItem& a, const ReadItem& b);
};

}  // namespace quelt
