// The stored setup as the connection follows it: added, replaced and
// forgotten, and a failure that speaks of a setup, which goes when another
// setup (or none) is stored. Its freshness and its note are the upkeep's.
#include "ConnectionModel.h"

namespace vesk {

// MARK: freshness

QCoro::Task<void> ConnectionModel::keepFresh() {
    return upkeep_->keepFresh();
}

void ConnectionModel::refreshSetup() {
    upkeep_->refresh();
}

// MARK: adding and forgetting

void ConnectionModel::added() {
    publish(pinned_, session_->storedPin());
    if (phase_.kind() == PhaseKind::noSetup) advance(PhaseEvent::setupFound, Phase::off());
}

void ConnectionModel::forgetSetup() {
    const bool ours = session_->profile().cabinetURL().has_value();
    disconnect();
    session_->forget();
    advance(PhaseEvent::setupMissing, Phase::noSetup());
    if (ours && onForgotOurs) onForgotOurs();
}

void ConnectionModel::take(const QString& link, bool found, std::function<void(bool)> done) {
    session_->take(link, found, std::move(done));
}

void ConnectionModel::remember(const QString& link) {
    session_->profile().remember(link);
}

void ConnectionModel::openCabinet() {
    if (const auto url = session_->profile().cabinetURL(); url && env_.openURL) env_.openURL(*url);
}

void ConnectionModel::readProfile() {
    publish(pinned_, session_->storedPin());
    upkeep_->setupRead();
    // A failure is the result of trying a setup: another setup has not been
    // tried yet.
    const bool exists = session_->hasSetup();
    if (exists && phase_.isFailed() && failedSetup_ != upkeep_->setupIdentity()) {
        advance(PhaseEvent::setupReplaced, Phase::off());
    } else if (exists && phase_.kind() == PhaseKind::noSetup) {
        advance(PhaseEvent::setupFound, Phase::off());
    } else if (!exists && tunnel_->status() == DesktopTunnel::Status::off) {
        advance(PhaseEvent::setupMissing, Phase::noSetup());
    }
}

}  // namespace vesk
