// The booster window in one process: the page's window and the model's
// bridge to it side by side, joined directly. The program joins the same
// two across the web helper's channel instead; this form serves the tests
// of the page and its bridge.
#pragma once

#include "booster/BoosterBridge.h"
#include "boosterpage/BoosterPageWindow.h"

#include <QObject>
#include <QQuickView>
#include <QString>

#include <functional>

class QSettings;

namespace vesk {

class BoosterModel;

class BoosterWindow : public QObject {
    Q_OBJECT
public:
    // page: the page text; empty for the booster page itself.
    BoosterWindow(BoosterModel& model, QSettings* defaults, QString page = {},
                  QObject* parent = nullptr);
    ~BoosterWindow() override;

    // Opens the window, or brings the open one to the front.
    void show() { window_.show(); }
    // Pushes what changed to the page (the owner calls it on each revision).
    void render() { bridge_.render(); }

    bool isShown() const { return window_.isShown(); }
    bool focused() const { return window_.focused(); }

    // Run when the window closes.
    std::function<void()> onClose;
    // Sees every message the page posts (tests).
    std::function<void(const QString&)> onPageMessage;
    // Sees every message sent to the page (tests).
    std::function<void(const QString&)> onPush;

    BoosterBridge& bridge() { return bridge_; }
    QQuickView* view() const { return window_.view(); }

    static constexpr auto frameKey = BoosterPageWindow::frameKey;

signals:
    // A navigation the page asked for and was refused (tests).
    void refused(const QUrl& url);

private:
    BoosterPageWindow window_;
    BoosterBridge bridge_;
};

}  // namespace vesk
