// The booster page's sky, drawn from our own noise: five night cloud banks
// (far to near) that tile side by side, and two aurora bands. Deterministic:
// tools/booster-sky writes them as WebP into the page's "sky" folder, and a
// test checks that the committed files still show what is drawn here.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesk::BoosterSky {

// "cloud-0" ... "cloud-4", "aurora-0", "aurora-1": the page's file names.
QStringList names();

// The picture of a name (straight RGBA); absent for a name not ours.
std::optional<QImage> picture(const QString& name);

}  // namespace vesk::BoosterSky
