// The booster page's message bridge without the web view: it reads the
// page's actions and calls the model, and it decides what the page is sent
// and in which order ("effects", "focus", each picture once per page load
// just before the first state naming it, the state only when it changed).
// Messages to the page leave as JSON text through the sink; the window
// hands them to the page as data.
#pragma once

#include "booster/BoosterView.h"

#include <QJsonObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class QSettings;

namespace vesk {

class BoosterModel;

class BoosterBridge {
public:
    using Sink = std::function<void(const QString& message)>;

    // focused: the window is the key window and visible.
    BoosterBridge(BoosterModel& model, QSettings* defaults, Sink sink,
                  std::function<bool()> focused);

    bool ready() const { return ready_; }

    // A message the page posted.
    void receive(const QString& text);
    // Pushes what changed since the last render (only once the page is ready).
    void render();
    // Tells the page whether the window has the focus (once it is ready).
    void focusChanged();
    // A page (re)load began: nothing is sent until it says "ready" again.
    void reset();
    // The window was opened or brought to the front, or became the active
    // window: the model looks at the games now rather than at its next tick.
    void windowShown();
    void windowActivated();
    // The window came into view or went out of it: the model's pace changes.
    void windowSeenChanged();

    // The view's JSON text (sorted keys, compact); the last one is reused.
    QString json(const quelt::BoosterView& view);
    // A picture file as a data URL: nothing for a missing, empty or
    // oversized file.
    static std::optional<QString> artData(const QString& path);

    static constexpr qint64 pictureLimit = 6'291'456;

private:
    void post(const QJsonObject& message);

    BoosterModel& model_;
    QSettings* defaults_;
    Sink sink_;
    std::function<bool()> focused_;
    bool ready_ = false;
    QString lastJSON_;
    QSet<QString> sentArt_;
    std::optional<quelt::BoosterView> cachedView_;
    QString cachedJSON_;
};

}  // namespace vesk
