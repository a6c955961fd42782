// The desktop's side of the session bus, as far as the program meets it: a
// tray host (the StatusNotifierWatcher that tray items register with, and
// which clicks them) and a notification service. Both live on a bus
// connection and a thread of their own, as another process would: the
// program's blocking calls to them are answered while its GUI thread waits.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>

namespace vesk::e2e {

class DesktopServices;

class FakeDesktop {
public:
    struct Notification {
        QString app, summary, body;
    };

    FakeDesktop();
    ~FakeDesktop();

    // Whether both services own their names on the bus.
    bool isReady() const;
    // The bus names of the tray items that registered.
    QStringList trayItems() const;
    // The tray's primary click on the newest item, at the item's place.
    void clickTrayItem();
    QList<Notification> notifications() const;

private:
    QThread thread_;
    QObject* anchor_ = nullptr;            // lives on thread_
    DesktopServices* services_ = nullptr;  // lives on thread_
    bool ready_ = false;
};

}  // namespace vesk::e2e
