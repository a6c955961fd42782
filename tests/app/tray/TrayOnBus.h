// The tray program on the test's own session bus: its item a
// LinuxStatusItem on a bus connection of its own, its popover on a screen
// of 1366×768, as the desktop's panel (TrayPanel) meets it.
#pragma once

#include "tray/ConnectionUI.h"

#include "ConnectionParts.h"
#include "PrivateBus.h"
#include "TrayPanel.h"
#include "Wait.h"

#include "systray/LinuxStatusItem.h"
#include "systray/StatusNotifierItem.h"

#include <gtest/gtest.h>

#include <QRect>

#include <functional>
#include <memory>

namespace vesk::test {

class TrayOnBus : public ::testing::Test {
protected:
    static constexpr QRect screen{0, 0, 1366, 768};

    void SetUp() override {
        ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
        parts.make();
    }
    void TearDown() override { ui.reset(); }

    // The tray's owner over the parts' model, its item on the bus connection
    // named `connection`; `quit` is what the item's menu asks to end the
    // program.
    void startProgram(
        const QString& connection, std::function<void()> quit = [] {}) {
        auto item = std::make_unique<platform::LinuxStatusItem>(bus.connection(connection));
        status = item.get();
        ConnectionUI::Services services;
        services.statusItem = std::move(item);
        services.screen = [](QPoint) { return screen; };
        services.quit = std::move(quit);
        ui = std::make_unique<ConnectionUI>(*parts.model, nullptr, std::move(services));
    }

    // The item's bus name once it is in `panel`'s tray; empty when it did
    // not get there.
    QString itemInTray(const TrayPanel& panel) {
        if (!quelt::test::waitFor([&] { return status->notifierItem() != nullptr; }, 10000))
            return {};
        const QString service = status->notifierItem()->serviceName();
        if (!quelt::test::waitFor([&] { return panel.items().contains(service); }, 10000))
            return {};
        return service;
    }

    PrivateBus bus;
    ConnectionParts parts;
    std::unique_ptr<ConnectionUI> ui;
    platform::LinuxStatusItem* status = nullptr;
};

}  // namespace vesk::test
