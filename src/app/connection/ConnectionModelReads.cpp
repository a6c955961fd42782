// The model's published values as the panel, the tray, the owner and the
// booster read them: the phase's word, the server list (and the user's pin
// in it), and what the stored setup and the entrances' measurements say.
#include "ConnectionModel.h"

#include "base/Localized.h"
#include "desktop/SettingsKeys.h"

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

// The user's pin restarts a running tunnel, as the restart rule says.
void ConnectionModel::choose(const std::optional<QString>& id) {
    const std::optional<QString> chosen = id && servers_.mayPin(*id) ? id : std::nullopt;
    env_.defaults->setValue(SettingsKeys::pinnedEntrance, chosen.value_or(QString()));
    publish(pinned_, chosen);
    reconnectIfOn();
}

}  // namespace vesk
