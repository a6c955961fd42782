// The sky's pictures, generated from our own noise: soft cumulus sprites, a
// warm dawn twin of each (the same shape, so it shows only where the sprite
// is opaque) and two aurora curtains. Deterministic: the generator tool
// writes them into the module's resources, and a test checks that the
// committed files are what it makes, byte for byte.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

namespace quelt::design::SkyArtwork {

// Every picture's name, in the order the tool writes them.
QStringList names();

// The picture of a name; absent for a name that is not one of ours.
std::optional<QImage> picture(const QString& name);

// The picture as PNG bytes exactly as committed.
QByteArray png(const QImage& picture);

}  // namespace quelt::design::SkyArtwork
