// The stored setup as the connection follows it: kept fresh and fetched
// again, added, replaced and forgotten; and the notes and failures that
// speak of a setup, which go when another setup (or none) is stored.
#include "ConnectionModel.h"

#include "base/Localized.h"
#include "core/ForeignConfig.h"
#include "desktop/SettingsKeys.h"
#include "links/ShareKey.h"

#include <QPointer>

namespace vesk {

// MARK: freshness

QCoro::Task<void> ConnectionModel::keepFresh() {
    QPointer<ConnectionModel> self(this);
    const bool on = phase_.isOn();
    const bool stale = session_->profile().profile() && session_->profile().isStale() &&
                       !session_->profile().isRefreshing();
    if (session_->freshness().shouldFetch(on, stale, env_.clock->now())) {
        co_await session_->refresh();
        if (!self) co_return;
    }
    reconnectIfFresh();
}

void ConnectionModel::reconnectIfFresh() {
    compareRunning();
    if (!session_->freshness().pending()) return;
    const bool on = phase_.isOn();
    bool busy = false;
    if (on && gamesBusy) {
        QPointer<ConnectionModel> self(this);
        busy = gamesBusy();
        if (!self) return;
    }
    if (session_->freshness().shouldReconnect(on, busy)) restartFor(RestartCause::setupChanged);
}

void ConnectionModel::compareRunning() {
    if (!phase_.isOn()) return;
    const std::optional<QString> config = session_->profile().config();
    if (!config) return;
    const QVariant running = env_.defaults->value(SettingsKeys::runningSetup);
    session_->freshness().compare(running.typeId() == QMetaType::QString
                                      ? std::optional<QString>(running.toString())
                                      : std::nullopt,
                                  quelt::SetupFreshness::digest(*config));
}

void ConnectionModel::refreshSetup() {
    refreshSetupTask();
}

QCoro::Task<void> ConnectionModel::refreshSetupTask() {
    QPointer<ConnectionModel> self(this);
    const std::optional<QString> failure = co_await session_->refresh();
    if (!self) co_return;
    setTrouble(failure);
    reconnectIfFresh();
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
    // A note speaks of the setup it came with (a key that asks to skip the
    // certificate check, a fetch that failed): another setup, or none, never
    // shows it. A failure is the result of trying a setup: another setup
    // has not been tried yet.
    const QString identity = setupIdentity();
    if (trouble_ && troubleSetup_ != identity) publish(trouble_, std::optional<QString>());
    const bool exists = session_->hasSetup();
    if (exists && phase_.isFailed() && failedSetup_ != identity) {
        advance(PhaseEvent::setupReplaced, Phase::off());
    } else if (exists && phase_.kind() == PhaseKind::noSetup) {
        advance(PhaseEvent::setupFound, Phase::off());
    } else if (!exists && tunnel_->status() == DesktopTunnel::Status::off) {
        advance(PhaseEvent::setupMissing, Phase::noSetup());
    }
}

void ConnectionModel::setTrouble(std::optional<QString> trouble) {
    troubleSetup_ = setupIdentity();
    publish(trouble_, std::move(trouble));
}

QString ConnectionModel::setupIdentity() const {
    const std::optional<QString> link = session_->profile().storedLink();
    return link ? quelt::SetupFreshness::digest(*link) : QString();
}

// MARK: notes

std::optional<QString> ConnectionModel::certificateNote(const QString& config,
                                                        const std::optional<QString>& pinned) {
    QStringList names;
    for (const quelt::ForeignConfig::Placeholder& key :
         quelt::ForeignConfig::placeholders(config)) {
        if (pinned && key.id != *pinned) continue;
        const auto parsed = quelt::ShareKey::parse(key.link);
        if (!parsed || !parsed->asksToSkipCertificateCheck()) continue;
        names.append(u'«' + (key.name.isEmpty() ? parsed->name : key.name) + u'»');
    }
    if (names.isEmpty()) return std::nullopt;
    if (names.size() == 1)
        return quelt::tr(
            "Вход %@ просит не проверять сертификат сервера, а Vesk всегда его проверяет: "
            "если сертификат не подтверждается, интернет через этот вход не идёт.",
            names.first());
    return quelt::tr(
        "Входы %@ просят не проверять сертификат сервера, а Vesk всегда его проверяет: "
        "если сертификат не подтверждается, интернет через эти входы не идёт.",
        names.join(u", "));
}

}  // namespace vesk
