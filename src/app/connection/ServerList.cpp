#include "ServerList.h"

#include "base/Localized.h"
#include "setup/ServerNodeName.h"

namespace vesk {

QList<ServerList::Entrance> ServerList::choices() const {
    QList<Entrance> out;
    for (const auto& e : session_.entrances())
        if (mayPin(e.id)) out.append(e);
    return out;
}

QString ServerList::title(const std::optional<QString>& pinned, const TunnelExit* exit) const {
    if (pinned) {
        for (const auto& e : session_.entrances())
            if (e.id == *pinned) return e.tag;
    }
    if (exit) return quelt::tr("Авто · ") + exitName(*exit);
    return quelt::tr("Авто, самый быстрый");
}

std::optional<int> ServerList::ms(const std::optional<QString>& pinned,
                                  const TunnelExit* exit) const {
    if (pinned) {
        const auto it = meter_.pings().constFind(*pinned);
        if (it != meter_.pings().constEnd() && it->isMs()) return it->value();
        return std::nullopt;
    }
    if (exit && exit->ms > 0) return exit->ms;
    return std::nullopt;
}

QString ServerList::exitName(const TunnelExit& exit) const {
    if (const auto label = quelt::ServerNodeName::of(exit.node, session_.entrances())) {
        return label->flag ? *label->flag + QLatin1Char(' ') + label->name : label->name;
    }
    if (exit.node == QLatin1String("fi")) return quelt::tr("Финляндия");
    if (exit.node == QLatin1String("ch")) return quelt::tr("Швейцария");
    if (exit.node == QLatin1String("us")) return quelt::tr("США");
    return quelt::tr("наш сервер");
}

std::optional<double> ServerList::loss(const Entrance& entrance) const {
    const auto it = meter_.health().constFind(entrance.id);
    if (it == meter_.health().constEnd() || !it->alive || it->rtt <= 0) return std::nullopt;
    return it->loss;
}

std::optional<ServerList::Entrance> ServerList::gamesVia() const {
    const auto& route = session_.gamesRoute();
    if (!route) return std::nullopt;
    const auto pick = meter_.balancerPicks().constFind(route->balancer);
    if (pick == meter_.balancerPicks().constEnd()) return std::nullopt;
    const std::optional<QString> id = pick->isEmpty() ? route->fallback : *pick;
    if (!id) return std::nullopt;
    for (const auto& e : session_.entrances())
        if (e.id == *id) return e;
    return std::nullopt;
}

}  // namespace vesk
