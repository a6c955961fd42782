// The tray item and its popover over a connection model with a scripted
// tunnel, on a scripted status item with the pointer at (500, 10): the
// ground the tray's connection tests share.
#pragma once

#include "tray/ConnectionUI.h"

#include "ConnectionParts.h"
#include "ScriptedStatusItem.h"
#include "TestSupport.h"
#include "base/VirtualTime.h"

#include "tray/ConnectionPanelSource.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace vesk;
using Kind = ConnectionModel::PhaseKind;
using platform::ScriptedStatusItem;

namespace {

using quelt::test::settle;
using quelt::test::waitFor;

// SetUp makes only the parts, so a test can add a setup, or leave it out, before makeUI builds the
// popover over the model. From then on it drives status, ui or model(); onShow and quit only
// count.
class ConnectionUITest : public ::testing::Test {
protected:
    void SetUp() override { parts.make(); }
    void TearDown() override { ui.reset(); }

    void makeUI(bool tray = true, bool light = false) {
        auto item = std::make_unique<ScriptedStatusItem>();
        item->available = tray;
        // Taken before the move below: the services own the item, this pointer does not.
        status = item.get();
        ConnectionUI::Services services;
        services.statusItem = std::move(item);
        services.cursor = [] { return QPoint(500, 10); };
        services.quit = [this] { ++quits; };
        services.lightTray = [light] { return light; };
        services.sleeper = time;
        ui = std::make_unique<ConnectionUI>(*parts.model, nullptr, std::move(services));
        ui->onShow = [this] { ++shows; };
    }
    ConnectionModel& model() { return *parts.model; }
    // Needs a setup and makeUI first. A failed ASSERT leaves only this helper, and the calling
    // test runs on.
    void connectUp() {
        model().connect();
        parts.activation->finish();
        settle();
        parts.session().setStatus(platform::TunnelSession::connecting);
        parts.session().setStatus(platform::TunnelSession::connected);
        settle();
        ASSERT_EQ(model().phase(), Kind::on);
    }
    // The panel must be made already, as panelItem() is null until then; an unknown name gives
    // null.
    QQuickItem* child(const char* name) {
        return ui->panelItem()->findChild<QQuickItem*>(QString::fromLatin1(name));
    }
    // A click in the middle of a panel item, as the user makes it.
    void click(const char* name) {
        QQuickItem* item = child(name);
        ASSERT_TRUE(item) << name;
        ASSERT_TRUE(item->isVisible()) << name;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ui->window()));
        // The click is given in window coordinates: a 40 by 20 item at (100, 50) in the scene is
        // clicked at (120, 60).
        const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(ui->window(), Qt::LeftButton, {}, middle.toPoint());
    }
    QString storedLink() {
        // No stored link reads as an empty string.
        return parts.cache->read(QString(DesktopProfile::linkAccount)).value_or(QString());
    }
    // Must differ from serviceLink(), so that a comparison tells which of the two is stored.
    static QString otherLink() { return vesk::test::serviceLink().replace("Tok3n", "0ther"); }

    vesk::test::ConnectionParts parts;
    std::shared_ptr<quelt::VirtualTime> time = std::make_shared<quelt::VirtualTime>();
    std::unique_ptr<ConnectionUI> ui;
    ScriptedStatusItem* status = nullptr;
    int shows = 0;
    int quits = 0;
};

}  // namespace
