#include "ModelBoosterConnection.h"

#include "connection/ConnectionModel.h"

namespace vesk {

namespace {

// The booster names the phases as the model does, in the same order.
BoosterConnection::Phase boosterPhase(ConnectionModel::PhaseKind kind) {
    using K = ConnectionModel::PhaseKind;
    using P = BoosterConnection::Phase;
    switch (kind) {
        case K::on:
            return P::on;
        case K::failed:
            return P::failed;
        case K::noSetup:
            return P::noSetup;
        case K::off:
            return P::off;
        case K::approving:
            return P::approving;
        case K::starting:
            return P::starting;
    }
    return P::off;
}

}  // namespace

BoosterConnection::Phase ModelBoosterConnection::phase() const {
    return boosterPhase(model_.phase().kind());
}
std::optional<QDateTime> ModelBoosterConnection::since() const {
    return model_.since();
}
bool ModelBoosterConnection::isBusy() const {
    return model_.isBusy();
}
std::optional<QString> ModelBoosterConnection::word() const {
    return model_.word();
}
QString ModelBoosterConnection::serverTitle() const {
    return model_.serverTitle();
}
std::optional<int> ModelBoosterConnection::serverMs() const {
    return model_.serverMs();
}
std::optional<quelt::XrayConfig::GamesRoute> ModelBoosterConnection::gamesRoute() const {
    return model_.gamesRoute();
}
bool ModelBoosterConnection::gamesOn() const {
    return model_.gamesOn();
}
std::optional<quelt::ServerProfile::Entrance> ModelBoosterConnection::gamesVia() const {
    return model_.gamesVia();
}
QList<quelt::ServerProfile::Entrance> ModelBoosterConnection::entrances() const {
    return model_.entrances();
}

std::optional<int> ModelBoosterConnection::pingMs(const QString& entranceId) const {
    // Only a measured value counts; probing, silent and unknown have none.
    const auto found = model_.pings().constFind(entranceId);
    if (found == model_.pings().constEnd() || !found->isMs()) return std::nullopt;
    return found->value();
}

QMap<QString, QString> ModelBoosterConnection::balancerPicks() const {
    return model_.balancerPicks();
}
std::optional<double> ModelBoosterConnection::loss(
    const quelt::ServerProfile::Entrance& entrance) const {
    return model_.loss(entrance);
}

const quelt::ServerProfile* ModelBoosterConnection::profile() const {
    const auto& stored = model_.profile().profile();
    return stored ? &*stored : nullptr;
}
std::optional<QDateTime> ModelBoosterConnection::refreshedAt() const {
    return model_.profile().refreshedAt();
}
std::optional<quelt::CoreDocument> ModelBoosterConnection::document() const {
    return model_.profile().document();
}

void ModelBoosterConnection::connect() {
    model_.connect();
}
void ModelBoosterConnection::toggle() {
    model_.toggle();
}
void ModelBoosterConnection::reconnectIfOn() {
    model_.reconnectIfOn();
}
void ModelBoosterConnection::refreshCore() {
    model_.refreshCore();
}
void ModelBoosterConnection::setGames(bool on) {
    model_.setGames(on);
}

QMetaObject::Connection ModelBoosterConnection::watch(QObject* context,
                                                      std::function<void()> changed) {
    // The model's own change signal; the setup store tells its model, which
    // publishes, so one signal covers both.
    return QObject::connect(&model_, &ConnectionModel::changed, context, std::move(changed));
}

void ModelBoosterConnection::prepareStarts(
    QObject* context, std::function<QString(const quelt::CoreDocument&)> prepare) {
    model_.prepareStartsWith(context, std::move(prepare));
}

}  // namespace vesk
