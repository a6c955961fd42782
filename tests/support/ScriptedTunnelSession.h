// A tunnel session driven by a test: a settable status (each change announced
// through the preferences' signal), status scripts that successive reads walk
// through, scripted start errors and answers per message, and every call
// written to the shared journal.
#pragma once

#include "vpn/TunnelSession.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

namespace vesk::platform {

class TunnelPreferences;

class ScriptedTunnelSession final : public TunnelSession {
public:
    ScriptedTunnelSession(std::shared_ptr<QStringList> journal, TunnelPreferences* preferences);

    int status() const override;
    std::optional<QDateTime> connectedDate() const override { return date_; }
    std::optional<QString> reason() const override { return reason_; }
    QCoro::Task<std::optional<TunnelError>> start(quelt::TunnelWire::StartOptions options) override;
    // Written as "stop", or "stop for a restart".
    void stop(quelt::TunnelWire::StopFor why) override;
    QCoro::Task<std::optional<QByteArray>> sendProviderMessage(QByteArray message) override;

    // Sets the status (and drops a running script), then announces it.
    void setStatus(int raw);
    // Successive reads return these values in order; the last one stays
    // ("5,5,1": stopping for two reads; {5}: stuck at 5).
    void scriptStatus(QList<int> reads);
    // A status script that begins when the stop request arrives.
    void scriptAfterStop(QList<int> reads) { afterStop_ = std::move(reads); }
    // Sets the connected date and announces a change.
    void setConnectedDate(std::optional<QDateTime> date);
    // Sets the system's sentence on the status and announces a change.
    void setReason(std::optional<QString> reason);

    // Every start fails with this error while it is set.
    std::optional<TunnelError> startError;
    // Run as a start is answered, before its answer is handed back: what
    // the service tells meanwhile.
    std::function<void()> whileStarting;
    // Answers by the exact message bytes; a message without one is refused.
    QMap<QByteArray, QByteArray> answers;

    int statusReads() const { return reads_; }
    int starts() const { return starts_; }
    int stops() const { return stops_; }
    // Of those, the stops made for a restart.
    int restartStops() const { return restartStops_; }
    const quelt::TunnelWire::StartOptions& lastStartOptions() const { return lastOptions_; }

private:
    void announce();

    std::shared_ptr<QStringList> journal_;
    QPointer<TunnelPreferences> preferences_;
    int status_ = invalid;
    mutable QList<int> script_;
    QList<int> afterStop_;
    std::optional<QDateTime> date_;
    std::optional<QString> reason_;
    mutable int reads_ = 0;
    int starts_ = 0;
    int stops_ = 0;
    int restartStops_ = 0;
    quelt::TunnelWire::StartOptions lastOptions_;
};

}  // namespace vesk::platform
