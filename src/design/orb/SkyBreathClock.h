// The orb's breath as a stepped value for its layers: while running, one
// timer re-armed to the moment the breath next reaches another of its steps
// (SkyOrbButton::nextBreathStep), so a breathing orb asks for a few frames a
// second, never for an animation on every frame. Stopped, no timer runs and
// the breath stays where it stood; running again goes on from there.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QTimer>

#include <functional>

namespace quelt::design {

class SkyBreathClock : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    // One way of the breath (0 to 1, or back), in milliseconds.
    Q_PROPERTY(int swing READ swing WRITE setSwing NOTIFY swingChanged)
    Q_PROPERTY(double value READ value NOTIFY valueChanged)

public:
    explicit SkyBreathClock(QObject* parent = nullptr);

    bool running() const { return running_; }
    void setRunning(bool running);
    int swing() const { return swing_; }
    void setSwing(int milliseconds);
    double value() const { return value_; }

    // Where the time comes from, in seconds on a steady clock (tests give a
    // virtual one).
    using Now = std::function<double()>;
    static void setNowSource(Now now);
    // Seconds breathed so far, and those at which the next step falls (not
    // a number while no timer is armed), for tests.
    double breathed() const;
    double scheduled() const { return scheduled_; }
    // Shows the scheduled step and arms the next one (the timer's job).
    void fire();

signals:
    void runningChanged();
    void swingChanged();
    void valueChanged();

private:
    void show(double breathed);
    void arm(double breathed);
    void disarm();

    bool running_ = false;
    int swing_ = 3800;
    double value_ = 0;
    double before_ = 0;    // seconds breathed before the present run
    double runStart_ = 0;  // when the present run began
    double scheduled_;
    QTimer timer_;
};

}  // namespace quelt::design
