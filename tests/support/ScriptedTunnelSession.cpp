/*
 * Answers status reads from a script while there is one, and from the plain status otherwise.
 * Starts, stops and messages are written to the shared journal before their scripted outcome takes
 * effect; a stop can set off a new status script.
 */
#include "ScriptedTunnelSession.h"

#include "vpn/TunnelPreferences.h"

namespace vesk::platform {

ScriptedTunnelSession::ScriptedTunnelSession(std::shared_ptr<QStringList> journal,
                                             TunnelPreferences* preferences)
    : journal_(std::move(journal)), preferences_(preferences) {}

int ScriptedTunnelSession::status() const {
    ++reads_;
    if (!script_.isEmpty()) {
        // Even a const read uses up the script: 5, 5, 1 gives 5, 5, 1 and then 1 for good.
        const int value = script_.size() > 1 ? script_.takeFirst() : script_.first();
        return value;
    }
    return status_;
}

void ScriptedTunnelSession::setStatus(int raw) {
    // A script left in place would hide the new status from readers.
    script_.clear();
    status_ = raw;
    announce();
}

void ScriptedTunnelSession::scriptStatus(QList<int> reads) {
    script_ = std::move(reads);
    // The plain status follows the script's end without an announcement; an empty list leaves it
    // unchanged.
    if (!script_.isEmpty()) status_ = script_.last();
}

void ScriptedTunnelSession::setConnectedDate(std::optional<QDateTime> date) {
    date_ = std::move(date);
    announce();
}

void ScriptedTunnelSession::setReason(std::optional<QString> reason) {
    reason_ = std::move(reason);
    announce();
}

void ScriptedTunnelSession::announce() {
    if (preferences_) emit preferences_->statusChanged();
}

QCoro::Task<std::optional<TunnelError>> ScriptedTunnelSession::start(
    quelt::TunnelWire::StartOptions options) {
    ++starts_;
    journal_->append(QStringLiteral("start config=%1 pinned=%2 games=%3")
                         .arg(options.config, options.pinned.value_or(QString()),
                              options.games.value_or(QString())));
    lastOptions_ = options;
    // The call is already recorded here, and startError is read only afterwards, so the callback
    // can still decide how this start ends.
    if (whileStarting) whileStarting();
    co_return startError;
}

void ScriptedTunnelSession::stop(quelt::TunnelWire::StopFor why) {
    ++stops_;
    const bool restart = why == quelt::TunnelWire::StopFor::restart;
    if (restart) ++restartStops_;
    journal_->append(restart ? QStringLiteral("stop for a restart") : QStringLiteral("stop"));
    // afterStop_ is kept, so a later stop begins the same script again.
    if (!afterStop_.isEmpty()) scriptStatus(afterStop_);
}

QCoro::Task<std::optional<QByteArray>> ScriptedTunnelSession::sendProviderMessage(
    QByteArray message) {
    journal_->append(QStringLiteral("message ") + QString::fromUtf8(message));
    const auto it = answers.constFind(message);
    if (it == answers.constEnd()) co_return std::nullopt;
    co_return *it;
}

}  // namespace vesk::platform
