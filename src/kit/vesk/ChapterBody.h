// The content of one chapter: pictures of a drawn chapter or blocks of a
// novel.
#pragma once

#include "vesk/PageImg.h"
#include "vesk/ReadBlock.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quelt {

struct ChapterBody {
    std::optional<QString> opens;
    std::optional<QList<PageImg>> pages;
    std::optional<QList<ReadBlock>> blocks;

    // The page sources when there are pages (blocks are then not looked at),
    // else the sources of the picture blocks.
    QStringList pictures() const;

    friend bool operator==(const ChapterBody& a, const ChapterBody& b);
};

}  // namespace quelt
