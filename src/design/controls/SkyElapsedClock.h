// The status line's running clock: while `since` is set it shows the time
// elapsed since then, redrawn at since + 1 s, since + 2 s, ... (one timer
// re-armed to the next whole second of elapsed time, never a free-running
// one-second timer that drifts off the boundaries). While paused (its view
// is not on screen) no timer runs; going on shows the present time at once.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>

namespace quelt::design {

class SkyElapsedClock : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // An invalid date (or null from QML) means no clock.
    Q_PROPERTY(QDateTime since READ since WRITE setSince NOTIFY sinceChanged)
    Q_PROPERTY(bool running READ running NOTIFY sinceChanged)
    Q_PROPERTY(bool paused READ paused WRITE setPaused NOTIFY pausedChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(QString spoken READ spoken NOTIFY textChanged)

public:
    explicit SkyElapsedClock(QObject* parent = nullptr);

    QDateTime since() const { return since_; }
    void setSince(const QDateTime& value);
    bool running() const { return since_.isValid(); }
    bool paused() const { return paused_; }
    void setPaused(bool paused);
    QString text() const { return text_; }
    QString spoken() const { return spoken_; }

    // Where the time comes from (tests give a virtual clock).
    using Now = std::function<QDateTime()>;
    static void setNowSource(Now now);
    // The date of the next redraw, for tests.
    QDateTime scheduled() const { return scheduled_; }
    // Redraws for the scheduled date and arms the next one (the timer's job).
    void fire();

signals:
    void sinceChanged();
    void pausedChanged();
    void textChanged();

private:
    void show(const QDateTime& date);
    void arm(const QDateTime& now);

    QDateTime since_;
    bool paused_ = false;
    QDateTime scheduled_;
    QString text_;
    QString spoken_;
    QTimer timer_;
};

}  // namespace quelt::design
