#include "SetupUpkeep.h"

#include "desktop/SettingsKeys.h"
#include "setup/SetupFreshness.h"

#include <QPointer>

namespace vesk {

SetupUpkeep::SetupUpkeep(SetupSession& session, std::shared_ptr<QSettings> defaults,
                         std::shared_ptr<quelt::Clock> clock, std::function<bool()> isOn,
                         std::function<bool()> gamesBusy, QObject* parent)
    : QObject(parent),
      session_(session),
      defaults_(std::move(defaults)),
      clock_(std::move(clock)),
      isOn_(std::move(isOn)),
      gamesBusy_(std::move(gamesBusy)) {}

// MARK: freshness

QCoro::Task<void> SetupUpkeep::keepFresh() {
    QPointer<SetupUpkeep> self(this);
    const bool on = isOn_();
    const bool stale = session_.profile().profile() && session_.profile().isStale() &&
                       !session_.profile().isRefreshing();
    if (session_.freshness().shouldFetch(on, stale, clock_->now())) {
        co_await session_.refresh();
        if (!self) co_return;
    }
    reconnectIfFresh();
}

void SetupUpkeep::reconnectIfFresh() {
    compareRunning();
    if (!session_.freshness().pending()) return;
    const bool on = isOn_();
    bool busy = false;
    if (on) {
        QPointer<SetupUpkeep> self(this);
        busy = gamesBusy_();
        if (!self) return;
    }
    if (session_.freshness().shouldReconnect(on, busy)) emit restartDue();
}

void SetupUpkeep::compareRunning() {
    if (!isOn_()) return;
    const std::optional<QString> config = session_.profile().config();
    if (!config) return;
    const QVariant running = defaults_->value(SettingsKeys::runningSetup);
    session_.freshness().compare(running.typeId() == QMetaType::QString
                                     ? std::optional<QString>(running.toString())
                                     : std::nullopt,
                                 quelt::SetupFreshness::digest(*config));
}

void SetupUpkeep::refresh() {
    refreshTask();
}

QCoro::Task<void> SetupUpkeep::refreshTask() {
    QPointer<SetupUpkeep> self(this);
    const std::optional<QString> failure = co_await session_.refresh();
    if (!self) co_return;
    setTrouble(failure);
    reconnectIfFresh();
}

// MARK: the note

void SetupUpkeep::setTrouble(std::optional<QString> trouble) {
    troubleSetup_ = setupIdentity();
    setTroubleUntied(std::move(trouble));
}

void SetupUpkeep::setTroubleUntied(std::optional<QString> trouble) {
    if (trouble_ == trouble) return;
    trouble_ = std::move(trouble);
    emit changed();
}

void SetupUpkeep::setupRead() {
    // A note speaks of the setup it came with (a key that asks to skip the
    // certificate check, a fetch that failed): another setup, or none, never
    // shows it.
    if (trouble_ && troubleSetup_ != setupIdentity()) setTroubleUntied(std::nullopt);
}

QString SetupUpkeep::setupIdentity() const {
    const std::optional<QString> link = session_.profile().storedLink();
    return link ? quelt::SetupFreshness::digest(*link) : QString();
}

}  // namespace vesk
