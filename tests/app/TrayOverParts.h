// The tray item and its popover over the connection's parts, opened as
// from the tray: a scripted status item, the pointer at (500, 10), the
// parts' own clock for the popover's waits.
#pragma once

#include "tray/ConnectionUI.h"

#include "ConnectionParts.h"
#include "ScriptedStatusItem.h"

#include <QDir>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vesk::test {

inline std::unique_ptr<ConnectionUI> openTray(ConnectionParts& parts) {
    ConnectionUI::Services services;
    services.statusItem = std::make_unique<platform::ScriptedStatusItem>();
    services.cursor = [] { return QPoint(500, 10); };
    services.sleeper = parts.time;
    auto ui = std::make_unique<ConnectionUI>(*parts.model, nullptr, std::move(services));
    ui->showFromMenuBar();
    return ui;
}

// The popover over the booster's model too (its games card and last game),
// opened with the pointer at the top of the screen, on the real clock: the
// ground of the panel's pictures.
inline std::unique_ptr<ConnectionUI> openTrayWithGames(ConnectionParts& parts,
                                                       BoosterModel* booster) {
    ConnectionUI::Services services;
    services.statusItem = std::make_unique<platform::ScriptedStatusItem>();
    services.cursor = [] { return QPoint(400, 0); };
    auto ui = std::make_unique<ConnectionUI>(*parts.model, booster, std::move(services));
    ui->showFromMenuBar();
    return ui;
}

// The popover as it stands, for a person's eye: saved as
// panel-<name>-<scale>x.png in the folder VESK_SHELL_SHOTS names, if any.
inline void shootPanel(ConnectionUI& ui, const QString& name) {
    const QString folder = qEnvironmentVariable("VESK_SHELL_SHOTS");
    if (folder.isEmpty()) return;
    // The orb's ripple and the status word settle.
    QTest::qWait(600);
    const QString scale = QString::number(ui.window()->devicePixelRatio());
    EXPECT_TRUE(ui.window()->grabWindow().save(
        QDir(folder).filePath(QStringLiteral("panel-%1-%2x.png").arg(name, scale))));
}

}  // namespace vesk::test
