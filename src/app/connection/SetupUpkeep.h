// The stored setup's upkeep while the connection follows it: fetched again
// when it is stale or the user asks, compared with the setup the running
// tunnel started with, and a restart asked for once a changed setup is due;
// and the note under the status line, kept with the setup it speaks of, so
// that another setup (or none) never shows it.
#pragma once

#include "SetupSession.h"

#include "base/Clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSettings>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class SetupUpkeep : public QObject {
    Q_OBJECT

public:
    // `isOn`: whether the tunnel is on. `gamesBusy`: a game in play (or the
    // booster in view) holds a restart for a changed setup back.
    SetupUpkeep(SetupSession& session, std::shared_ptr<QSettings> defaults,
                std::shared_ptr<quelt::Clock> clock, std::function<bool()> isOn,
                std::function<bool()> gamesBusy, QObject* parent = nullptr);

    // The check of the application's timer: fetches a stale setup (at most
    // every 10 minutes, only while on), then asks for a restart when due.
    QCoro::Task<void> keepFresh();
    // The user's request to fetch the setup again; a failure is the note.
    void refresh();

    // The note; setTrouble() ties it to the setup stored now.
    const std::optional<QString>& trouble() const { return trouble_; }
    void setTrouble(std::optional<QString> trouble);
    // A note that speaks of no setup: it keeps the tie the last one had.
    void setTroubleUntied(std::optional<QString> trouble);
    // The stored setup was read again: a note of another setup goes.
    void setupRead();
    // Which setup is stored now: a digest of its link (or keys), empty
    // without one.
    QString setupIdentity() const;

signals:
    // The note changed.
    void changed();
    // The stored setup differs from the running one and nothing holds the
    // restart back.
    void restartDue();

private:
    QCoro::Task<void> refreshTask();
    void reconnectIfFresh();
    void compareRunning();

    SetupSession& session_;
    std::shared_ptr<QSettings> defaults_;
    std::shared_ptr<quelt::Clock> clock_;
    std::function<bool()> isOn_;
    std::function<bool()> gamesBusy_;
    std::optional<QString> trouble_;
    // The setup the note was written for (setupIdentity()).
    QString troubleSetup_;
};

}  // namespace vesk
