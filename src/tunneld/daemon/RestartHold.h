// The lock held through a restart of the application's own: from its stop
// until the next start is up, the user stops, or keep-on is turned off,
// and never longer than its bound while no start comes. Marked in the state
// folder while it holds (the boot and the moment it began), so that a
// service started meanwhile (an update replaces the service between the
// stop and the start) holds on for what is left of the bound.
#pragma once

#include "TunnelStore.h"

#include <QObject>
#include <QTimer>

namespace vesk::tunnel {

class RestartHold : public QObject {
    Q_OBJECT
public:
    // `boundMs`: how long the hold waits for its start.
    RestartHold(TunnelStore& store, int boundMs, QObject* parent = nullptr);

    bool holds() const { return holds_; }
    // A restart's stop: the hold begins anew (also when it held already),
    // and waits for nothing until await().
    void begin();
    // The hold is over: its mark goes.
    void end();
    // The start is awaited: the bound runs, from the hold's beginning.
    void await();
    // Nothing is awaited now (a start came, or failed and the hold waits
    // for the user): the bound stops.
    void pause();
    // At the service's start: whether a hold that an earlier run of the
    // service left still holds (this boot's, within its bound); it is
    // held on and awaits its start. A mark of another boot, or past its
    // bound, goes.
    bool carryOver();

signals:
    // No start came within the bound.
    void expired();

private:
    static qint64 sinceBootMs();
    static QString boot();

    TunnelStore& store_;
    int boundMs_;
    bool holds_ = false;
    qint64 began_ = 0;
    QTimer bound_;
};

}  // namespace vesk::tunnel
