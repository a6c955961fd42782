// The server list as the panel and the booster name it: the entrances the
// user may pin, the title and round-trip time of the entrance in use, the
// name of an exit, an entrance's loss and the entrance games go by. It reads
// the stored setup and the entrances' measurements and keeps nothing.
#pragma once

#include "EntranceMeter.h"
#include "SetupSession.h"
#include "TunnelExit.h"

#include "setup/ServerProfile.h"

#include <QList>
#include <QString>

#include <optional>

namespace vesk {

class ServerList {
public:
    using Entrance = quelt::ServerProfile::Entrance;

    ServerList(const SetupSession& session, const EntranceMeter& meter)
        : session_(session), meter_(meter) {}

    // The entrances the user may pin (those not reserved for games).
    QList<Entrance> choices() const;
    // Whether the user may pin this entrance.
    bool mayPin(const QString& id) const { return !session_.gamesOnly().contains(id); }
    // The pinned entrance's tag, else the automatic choice with the exit
    // the tunnel goes out by (`exit`, none while not on).
    QString title(const std::optional<QString>& pinned, const TunnelExit* exit) const;
    // The pinned entrance's measured time, else the exit's.
    std::optional<int> ms(const std::optional<QString>& pinned, const TunnelExit* exit) const;
    QString exitName(const TunnelExit& exit) const;
    // The core's last loss measured for a live entrance.
    std::optional<double> loss(const Entrance& entrance) const;
    // The entrance the games balancer uses now (its fallback while it has
    // picked none).
    std::optional<Entrance> gamesVia() const;

private:
    const SetupSession& session_;
    const EntranceMeter& meter_;
};

}  // namespace vesk
