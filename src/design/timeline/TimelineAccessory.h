// Which toggle a timeline row carries: follow the title or remind of the release.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace quelt::design::TimelineAccessory {
Q_NAMESPACE
QML_ELEMENT
enum class Accessory { Bookmark, Bell };
Q_ENUM_NS(Accessory)
}  // namespace quelt::design::TimelineAccessory
