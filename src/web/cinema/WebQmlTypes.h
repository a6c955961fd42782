#pragma once

// The C++ types of the web helper's QML module VeskWeb. The main menu's
// models belong to the shared floor, which knows no QML module of the
// helper: they join VeskWeb through the foreign declarations here.
// WebPages::registerQmlTypes() registers the module.

#include "menu/MainMenuBar.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace vesk {

struct MainMenuBarForeign {
    Q_GADGET
    QML_FOREIGN(vesk::MainMenuBar)
    QML_NAMED_ELEMENT(MainMenuBar)
    QML_UNCREATABLE("made by the application")
};

struct MainMenuItemsForeign {
    Q_GADGET
    QML_FOREIGN(vesk::MainMenuItems)
    QML_NAMED_ELEMENT(MainMenuItems)
    QML_UNCREATABLE("made by the application")
};

}  // namespace vesk
