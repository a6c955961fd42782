// Readers of the service's reader answers (home shelves, a title page, a
// chapter's content, search results). They never report an error: a missing
// or mistyped field takes its default, a list element without its required
// fields is dropped, and only a mark, an item or a title page can be refused
// as a whole. "Blank" means empty once tabs and Unicode space separators are
// cut from both ends; line breaks are not blank.
#pragma once

#include "vesk/AnimeOf.h"
#include "vesk/ChapterBody.h"
#include "vesk/ReadChapter.h"
#include "vesk/ReadHome.h"
#include "vesk/ReadItem.h"
#include "vesk/ReadMark.h"
#include "vesk/ReadTitleAnswer.h"
#include "vesk/VeskJSON.h"

#include <QList>

#include <optional>

namespace quelt::ReadParse {

std::optional<ReadMark> mark(const VeskJSON::Optional& value);
std::optional<ReadItem> item(const VeskJSON::Optional& value);
QList<ReadItem> items(const VeskJSON::Optional& value);
QList<ReadChapter> chapters(const VeskJSON::Optional& value);
QList<AnimeOf> anime(const VeskJSON::Optional& value);
ReadHome home(const VeskJSON& answer);
std::optional<ReadTitleAnswer> title(const VeskJSON& answer);
ChapterBody body(const VeskJSON& answer);
QList<ReadItem> search(const VeskJSON& answer);

}  // namespace quelt::ReadParse
