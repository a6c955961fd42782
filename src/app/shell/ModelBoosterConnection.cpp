/*
 * Answers the booster's questions from the connection model and from the two parts reached through
 * it, the setup store and the meter. Nothing is cached, so each answer is the state at the time of
 * the call. Commands go to the model, and `watch` tells the booster when to read again.
 */
#include "ModelBoosterConnection.h"

#include "connection/ConnectionModel.h"

namespace vesk {

BoosterConnection::Phase ModelBoosterConnection::phase() const {
    return model_.phase().kind();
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
// The route is read from the stored setup, whereas `gamesOn` and `gamesVia` come from the model
// itself.
std::optional<quelt::XrayConfig::GamesRoute> ModelBoosterConnection::gamesRoute() const {
    return model_.setup()->gamesRoute();
}
bool ModelBoosterConnection::gamesOn() const {
    return model_.gamesOn();
}
std::optional<quelt::ServerProfile::Entrance> ModelBoosterConnection::gamesVia() const {
    return model_.gamesVia();
}
QList<quelt::ServerProfile::Entrance> ModelBoosterConnection::entrances() const {
    return model_.setup()->entrances();
}

std::optional<int> ModelBoosterConnection::pingMs(const QString& entranceId) const {
    // Only a measured value counts; probing, silent and unknown have none.
    const auto found = model_.meter()->pings().constFind(entranceId);
    // An entrance measured at 42 ms gives 42, and an id the meter does not list gives nothing. The
    // end test comes first, because `found` may not be dereferenced at the end.
    if (found == model_.meter()->pings().constEnd() || !found->isMs()) return std::nullopt;
    return found->value();
}

QMap<QString, QString> ModelBoosterConnection::balancerPicks() const {
    return model_.meter()->balancerPicks();
}
std::optional<double> ModelBoosterConnection::loss(
    const quelt::ServerProfile::Entrance& entrance) const {
    return model_.loss(entrance);
}

// The caller gets a pointer to the stored profile, not a copy, and null when none is stored. Read
// it afresh after a change instead of keeping it.
const quelt::ServerProfile* ModelBoosterConnection::profile() const {
    const auto& stored = model_.setup()->profile().profile();
    return stored ? &*stored : nullptr;
}
std::optional<QDateTime> ModelBoosterConnection::refreshedAt() const {
    return model_.setup()->profile().refreshedAt();
}
std::optional<quelt::CoreDocument> ModelBoosterConnection::document() const {
    return model_.setup()->profile().document();
}

void ModelBoosterConnection::connect() {
    model_.connect();
}
void ModelBoosterConnection::toggle() {
    model_.toggle();
}
void ModelBoosterConnection::refreshCore() {
    model_.refreshCore();
}
void ModelBoosterConnection::setGames(bool on) {
    model_.setGames(on);
}
bool ModelBoosterConnection::restartFor(ConnectionModel::RestartCause cause) {
    return model_.restartFor(cause);
}

bool ModelBoosterConnection::startCarries(const QString& program) const {
    return model_.startCarries(program);
}

// The connection ends with `context`, or earlier when the caller disconnects the returned handle.
// Each call adds another one, so watching twice runs the callback twice for one change.
QMetaObject::Connection ModelBoosterConnection::watch(QObject* context,
                                                      std::function<void()> changed) {
    // The model's own change signal; the setup store tells its model, which
    // publishes, so one signal covers both.
    return QObject::connect(&model_, &ConnectionModel::changed, context, std::move(changed));
}

}  // namespace vesk
