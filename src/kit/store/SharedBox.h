// Settings shared by the programs of the app group: the mirrored install
// identifier, the followed ids, the running-setup text and the keep-on
// switch. Each read opens the group's settings anew and gives the setting's
// default when they cannot be opened or hold a value of another type; a
// write that cannot reach them is lost.
#pragma once

#include <QSet>
#include <QString>

#include <optional>

namespace quelt::SharedBox {

// "shared.installID": a stored text shorter than 16 characters reads as
// nothing; writing nothing removes the key.
std::optional<QString> installID();
void setInstallID(const std::optional<QString>& id);

// "shared.followed": stored as a list in ascending order; a list with any
// element that is not an integer reads as the empty set.
QSet<qint64> followed();
void setFollowed(const QSet<qint64>& ids);

// "shared.runningSetup": any stored text; writing nothing removes the key.
std::optional<QString> runningSetup();
void setRunningSetup(const std::optional<QString>& text);

// "shared.keepOn": true unless a boolean false is stored.
bool keepOn();
void setKeepOn(bool on);

}  // namespace quelt::SharedBox
