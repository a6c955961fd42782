#include "RestartRule.h"

#include "core/XrayConfig.h"

#include <algorithm>

namespace vesk {

void RestartRule::setRoutes(const GameRoutes& routes) {
    const bool playEnded = routes_.inPlay && !routes.inPlay;
    routes_ = routes;
    if (playEnded && regionPending_) {
        setRegionPending(false);
        emit pendingRegionDue();
    }
}

bool RestartRule::restarts(Cause cause, PhaseKind phase, bool gamesRouted) {
    const bool on = phase == PhaseKind::on;
    switch (cause) {
        case Cause::gamesSwitch:
        case Cause::setupChanged:
            return on || phase == PhaseKind::starting;
        case Cause::region:
            // A game in play keeps its connection until it ends.
            if (routes_.inPlay) {
                setRegionPending(true);
                return false;
            }
            return on && gamesRouted;
        case Cause::ownGameAdded:
            // The new game is started only once routed, so this restart
            // happens also while another game is in play.
            return on && gamesRouted;
    }
    return false;
}

QString RestartRule::startWith(const QString& config, std::optional<quelt::CoreDocument> document) {
    // This start carries every region chosen so far.
    setRegionPending(false);
    started_.clear();
    if (!document || routes_.routes.isEmpty()) return config;
    quelt::XrayConfig::withGameRoutes(*document, routes_.routes);
    // Anything amiss leaves the configuration as it was.
    const auto written = document->write();
    if (!written) return config;
    started_ = routes_.routes;
    return *written;
}

bool RestartRule::startCarries(const QString& program) const {
    return std::any_of(started_.cbegin(), started_.cend(),
                       [&](const quelt::GameRoute& r) { return r.programs.contains(program); });
}

void RestartRule::setRegionPending(bool pending) {
    if (regionPending_ == pending) return;
    regionPending_ = pending;
    emit changed();
}

}  // namespace vesk
