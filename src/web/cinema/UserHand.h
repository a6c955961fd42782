// Tracks the user's own clicks and keys in the cinema window, and where each
// went: to the page itself or to a frame embedded in it. The window lets the
// page open other windows, applications and downloads only on such an act.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <optional>

class QQuickItem;
class QQuickWindow;

namespace vesk {

class UserHand : public QObject {
    Q_OBJECT
public:
    // Runs a script in the application's world of the page and hands its
    // result back.
    using AskPage =
        std::function<void(const QString& script, std::function<void(const QVariant&)> done)>;

    // Watches the window's clicks and keys; `view` is the web view in it,
    // `zoom` its page zoom.
    UserHand(QQuickWindow* window, QQuickItem* view, std::function<double()> zoom, AskPage ask,
             QObject* parent = nullptr);

    // Whether the user has just acted in the page itself, and in nothing
    // else: an act in a frame lends that frame the engine's activation for
    // as long as it lasts, so a request that comes while it does may be the
    // frame's, however late it arrives. `done` gets the answer, later while
    // an act is still being placed.
    void ask(std::function<void(bool)> done);
    // The same, answered from what is known now (unknown is no).
    bool now() const;
    // The page itself is loading `address`: when that follows the user's act
    // closely, a download from it counts as asked for by that act.
    void noteLoad(const QUrl& address);
    // Whether the page loaded `address` right after an act of the user's in
    // the page itself.
    bool loadAsked(const QUrl& address);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One of the user's clicks or keys in the page, and whether it went to
    // the page itself rather than to a frame embedded in it (known once the
    // page has been asked).
    struct Act {
        qint64 at = -1;  // on clock_, in milliseconds
        int serial = 0;
        std::optional<bool> inPage;
    };
    void noteInput(const std::optional<QPointF>& scenePosition);
    void inputPlaced(int serial, bool inPage);
    // The acts that may still count as the user's asking: none is no, one
    // that went to a frame is no, one not placed yet leaves it open.
    std::optional<bool> verdict() const;
    bool recent() const;
    void flushWaiting(bool inPage);
    void forgetOldLoads();

    QPointer<QQuickWindow> window_;
    QPointer<QQuickItem> view_;
    std::function<double()> zoom_;
    AskPage ask_;
    QElapsedTimer clock_;
    // The user's acts of the last moments, oldest first.
    QList<Act> acts_;
    int serial_ = 0;
    QList<std::function<void(bool)>> waiting_;
    QTimer waitLimit_;
    // Where the user's recent acts went (by serial): to the page itself or
    // not.
    QHash<int, bool> placed_;
    // Addresses the page itself loaded right after one of the user's acts:
    // a download from one of them was asked for when that act went to the
    // page itself.
    struct HandLoad {
        qint64 at = 0;
        int serial = 0;
    };
    QHash<QUrl, HandLoad> handLoads_;
};

}  // namespace vesk
