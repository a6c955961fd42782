// The booster's own window: the booster page in a web view on an
// off-the-record profile, served from memory through its own scheme, with
// the message bridge between the page and the booster model. Created by the
// application shell when the user opens the booster; dropped after onClose.
#pragma once

#include "BoosterBridge.h"
#include "desktop/SettingsKeys.h"

#include <QObject>
#include <QPointer>
#include <QQuickView>
#include <QString>
#include <QUrl>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

#include <functional>
#include <memory>

class QSettings;

namespace vesk {

class BoosterModel;
class BoosterPageChannel;

class BoosterWindow : public QObject {
    Q_OBJECT
public:
    // page: the page text; empty for the booster page itself.
    BoosterWindow(BoosterModel& model, QSettings* defaults, QString page = {},
                  QObject* parent = nullptr);
    ~BoosterWindow() override;

    // Opens the window, or brings the open one to the front.
    void show();
    // Pushes what changed to the page (the owner calls it on each revision).
    void render();

    // The window exists, is visible, not minimised and exposed.
    bool isShown() const;
    // ... and is the active window.
    bool focused() const;

    // Run when the window closes.
    std::function<void()> onClose;
    // Sees every message the page posts (tests).
    std::function<void(const QString&)> onPageMessage;
    // Sees every message sent to the page (tests).
    std::function<void(const QString&)> onPush;

    BoosterBridge& bridge() { return bridge_; }
    QQuickView* view() const { return view_; }

    // For the page view.
    Q_INVOKABLE bool allows(const QUrl& url);
    Q_INVOKABLE void pageCrashed();
    Q_INVOKABLE void pageLoading();

    // Where the window's frame is kept.
    static constexpr auto frameKey = SettingsKeys::boosterFrame.data();

signals:
    // A navigation the page asked for and was refused (tests).
    void refused(const QUrl& url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void closed();
    void saveFrame();
    void restoreFrame();

    BoosterModel& model_;
    QSettings* defaults_;
    QByteArray page_;
    BoosterBridge bridge_;
    QPointer<QQuickView> view_;
    QPointer<QQuickWebEngineProfile> profile_;
    QPointer<BoosterPageChannel> channel_;
};

}  // namespace vesk
