// The cinema site's follow list answer, as the release reminders read it:
// {"items": [{"titleId": n}, ...]}.
#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace vesk::FollowList {

// The title ids in the answer's order, duplicates kept. An element without a
// numeric "titleId" is skipped (a number is read as an integer, its fraction
// dropped); a body that is no object, or whose "items" is not an array of
// objects only, is no list.
std::optional<QList<qint64>> read(const QByteArray& body);

}  // namespace vesk::FollowList
