// The genre names offered as the catalogue's genre filter.
#pragma once

#include "releases/BrowseKind.h"

#include <QStringList>

namespace quelt::CatalogGenres {

// Anime, series and films: 26 names.
const QStringList& screen();
// Games: 10 names.
const QStringList& game();

// The screen list for anime, series and films, the game list for games, and
// for all kinds the screen list followed by the game names it lacks (34).
const QStringList& of(BrowseKind kind);

}  // namespace quelt::CatalogGenres
