// The booster's own window as the web helper shows it: the booster page in a
// web view on an off-the-record profile, served from memory through its own
// scheme. It knows nothing of the booster model: the page's messages leave
// through onMessage, and what the page is sent comes in through push(); the
// model's side of the page (BoosterBridge) lives with the model.
#pragma once

#include "desktop/SettingsKeys.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickView>
#include <QString>
#include <QUrl>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

#include <functional>
#include <optional>

class QSettings;

namespace vesk {

class BoosterPageChannel;

class BoosterPageWindow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
public:
    // page: the page text; empty for the booster page itself.
    explicit BoosterPageWindow(QSettings* defaults, QString page = {}, QObject* parent = nullptr);
    ~BoosterPageWindow() override;

    // Opens the window, or brings the open one to the front; onShown follows.
    void show();
    // One message for the page, handed to it as data.
    void push(const QString& message);

    // The window exists, is visible, not minimised and exposed.
    bool isShown() const;
    // ... and is the active window.
    bool focused() const;
    QQuickView* view() const { return view_; }

    // The window was opened or brought to the front.
    std::function<void()> onShown;
    // The window became active or stopped being so (`active`), or only its
    // visibility changed (`active` unset).
    std::function<void(std::optional<bool> active)> onFocusChanged;
    // The window came into view or went out of it (shown, hidden,
    // minimised, exposed).
    std::function<void()> onSeenChanged;
    // A message the page posted.
    std::function<void(const QString&)> onMessage;
    // The page began to load (again): it says "ready" once it can listen.
    std::function<void()> onLoading;
    // Run when the window closes.
    std::function<void()> onClose;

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
    void restoreFrame();

    QSettings* defaults_;
    QByteArray page_;
    QPointer<QQuickView> view_;
    QPointer<QQuickWebEngineProfile> profile_;
    QPointer<BoosterPageChannel> channel_;
};

}  // namespace vesk
