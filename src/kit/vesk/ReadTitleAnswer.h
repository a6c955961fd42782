// The reader's answer for one title.
#pragma once

#include "vesk/AnimeOf.h"
#include "vesk/ReadMark.h"
#include "vesk/ReadTitle.h"

#include <QList>

#include <optional>

namespace quelt {

struct ReadTitleAnswer {
    ReadTitle title;
    std::optional<ReadMark> mark;
    bool saved = false;  // on the user's saved list
    // Absent when the answer carries no such list, empty when it carries an
    // empty one.
    std::optional<QList<AnimeOf>> anime;

    friend bool operator==(const ReadTitleAnswer& a, const ReadTitleAnswer& b);
};

}  // namespace quelt
