// The model's published values as the panel, the tray, the owner and the
// booster read them: the phase's word, the server list, and what the stored
// setup and the entrances' measurements say.
#include "ConnectionModel.h"

#include "base/Localized.h"
#include "setup/ServerNodeName.h"

namespace vesk {

// MARK: the phase

bool ConnectionModel::isBusy() const {
    const PhaseKind k = phase_.kind();
    return k == PhaseKind::starting || k == PhaseKind::approving;
}

std::optional<QString> ConnectionModel::word() const {
    switch (phase_.kind()) {
        case PhaseKind::on:
            return quelt::tr("Подключено");
        case PhaseKind::failed:
            return phase_.failure();
        case PhaseKind::noSetup:
            return std::nullopt;
        case PhaseKind::off:
            return quelt::tr("Включить");
        case PhaseKind::approving:
            return quelt::tr("Жду разрешения");
        case PhaseKind::starting:
            return quelt::tr("Подключаю");
    }
    return std::nullopt;
}

// MARK: the stored setup

bool ConnectionModel::needsSetup() const {
    return session_->needsSetup();
}

bool ConnectionModel::adding() const {
    return session_->adding();
}

bool ConnectionModel::hasCabinet() const {
    return session_->hasCabinet();
}

bool ConnectionModel::isCurrent(const QString& link) const {
    return session_->profile().isCurrent(link);
}

std::optional<quelt::XrayConfig::GamesRoute> ConnectionModel::gamesRoute() const {
    return session_->gamesRoute();
}

QList<quelt::ServerProfile::Entrance> ConnectionModel::entrances() const {
    return session_->entrances();
}

const quelt::ServerProfile* ConnectionModel::profile() const {
    const auto& stored = session_->profile().profile();
    return stored ? &*stored : nullptr;
}

std::optional<QDateTime> ConnectionModel::refreshedAt() const {
    return session_->profile().refreshedAt();
}

std::optional<quelt::CoreDocument> ConnectionModel::document() const {
    return session_->profile().document();
}

// MARK: the entrances' measurements

std::optional<int> ConnectionModel::pingMs(const QString& entranceId) const {
    // Only a measured value counts; probing, silent and unknown have none.
    const auto found = meter_->pings().constFind(entranceId);
    if (found == meter_->pings().constEnd() || !found->isMs()) return std::nullopt;
    return found->value();
}

QMap<QString, QString> ConnectionModel::balancerPicks() const {
    return meter_->balancerPicks();
}

QMetaObject::Connection ConnectionModel::watch(QObject* context, std::function<void()> then) {
    // The setup store and the meter tell the model, which publishes, so its
    // own signal covers all three.
    return QObject::connect(this, &ConnectionModel::changed, context, std::move(then));
}

// MARK: the server list

QList<quelt::ServerProfile::Entrance> ConnectionModel::serverChoices() const {
    QList<quelt::ServerProfile::Entrance> out;
    for (const auto& e : session_->entrances())
        if (!session_->gamesOnly().contains(e.id)) out.append(e);
    return out;
}

QString ConnectionModel::serverTitle() const {
    if (pinned_) {
        for (const auto& e : session_->entrances())
            if (e.id == *pinned_) return e.tag;
    }
    if (const TunnelExit* exit = phase_.exit()) return quelt::tr("Авто · ") + exitName(*exit);
    return quelt::tr("Авто, самый быстрый");
}

std::optional<int> ConnectionModel::serverMs() const {
    if (pinned_) {
        const auto it = meter_->pings().constFind(*pinned_);
        if (it != meter_->pings().constEnd() && it->isMs()) return it->value();
        return std::nullopt;
    }
    if (const TunnelExit* exit = phase_.exit(); exit && exit->ms > 0) return exit->ms;
    return std::nullopt;
}

QString ConnectionModel::exitName(const TunnelExit& exit) const {
    if (const auto label = quelt::ServerNodeName::of(exit.node, session_->entrances())) {
        return label->flag ? *label->flag + QLatin1Char(' ') + label->name : label->name;
    }
    if (exit.node == QLatin1String("fi")) return quelt::tr("Финляндия");
    if (exit.node == QLatin1String("ch")) return quelt::tr("Швейцария");
    if (exit.node == QLatin1String("us")) return quelt::tr("США");
    return quelt::tr("наш сервер");
}

std::optional<double> ConnectionModel::loss(const quelt::ServerProfile::Entrance& entrance) const {
    if (!phase_.isOn()) return std::nullopt;
    const auto it = meter_->health().constFind(entrance.id);
    if (it == meter_->health().constEnd() || !it->alive || it->rtt <= 0) return std::nullopt;
    return it->loss;
}

std::optional<quelt::ServerProfile::Entrance> ConnectionModel::gamesVia() const {
    if (!gamesOn_ || !session_->gamesRoute() || !phase_.isOn()) return std::nullopt;
    const auto pick = meter_->balancerPicks().constFind(session_->gamesRoute()->balancer);
    if (pick == meter_->balancerPicks().constEnd()) return std::nullopt;
    const std::optional<QString> id = pick->isEmpty() ? session_->gamesRoute()->fallback : *pick;
    if (!id) return std::nullopt;
    for (const auto& e : session_->entrances())
        if (e.id == *id) return e;
    return std::nullopt;
}

}  // namespace vesk
