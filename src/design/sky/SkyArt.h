// The sky's pictures (five cloud sprites, their five dawn twins and two aurora
// curtains), decoded off the GUI thread once per list of names and kept for
// the life of the process.
#pragma once

#include <QFuture>
#include <QImage>
#include <QList>
#include <QStringList>
#include <QThreadPool>

namespace quelt::design::SkyArt {

// "sky-cloud-0" ... "sky-cloud-4"
const QStringList& cloudNames();
// "sky-cloud-0-dawn" ... "sky-cloud-4-dawn"
const QStringList& dawnCloudNames();
// "sky-aurora-0", "sky-aurora-1"
const QStringList& auroraNames();

// Where the pictures are: the module's resources ("<folder>/<name>.png").
inline constexpr const char* folder = ":/qt/qml/QueltDesign/resources/sky";

// The pictures of the names, in order, leaving out any that is missing or
// does not decode. Only a complete list is kept, so a call after a failure
// tries again.
QFuture<QList<QImage>> images(const QStringList& names,
                              const QString& from = QString::fromLatin1(folder));

// The small pool the sky's decoding and snapshots run on. Its tasks never
// wait on one another.
QThreadPool& pool();

// How many decodings have run (tests).
int decodings();

}  // namespace quelt::design::SkyArt
