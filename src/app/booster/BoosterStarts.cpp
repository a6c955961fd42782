#include "BoosterStarts.h"

#include "base/CancelToken.h"
#include "base/Localized.h"

#include <QPointer>

namespace vesk {

namespace {

using Phase = BoosterConnection::Phase;

// The first look at the connection comes a moment after the request, once
// a connect or restart it caused has begun.
constexpr double firstLook = 0.15;

}  // namespace

BoosterStarts::BoosterStarts(BoosterConnection& connection, std::shared_ptr<DesktopGames> desktop,
                             std::shared_ptr<quelt::Clock> clock,
                             std::shared_ptr<quelt::Sleeper> sleeper, Games games, QObject* parent)
    : QObject(parent),
      connection_(connection),
      desktop_(std::move(desktop)),
      clock_(std::move(clock)),
      sleeper_(std::move(sleeper)),
      games_(std::move(games)) {
    // The model publishes every change of the connection: dropped here, the
    // notice is gone from what it publishes next.
    connection_.watch(this, [this] { approvalSettled(); });
}

bool BoosterStarts::play(const QString& id) {
    return start(id, std::nullopt);
}

bool BoosterStarts::start(const QString& id, std::optional<QString> unboosted, bool untilApproved) {
    const std::optional<quelt::FoundGame::Launch> launch = games_.launch(id);
    if (!launch) return false;
    // This start is the game's: a boost still waiting for it starts nothing
    // more, and what was said of its last start is over.
    waiting_.remove(id);
    if (approvalFor_ == id) approvalFor_.reset();
    if (notice_ && notice_->id == id) notice_.reset();
    const int number = ++launches_;
    launching_.insert(id, Launching{number, clock_->now(), std::move(unboosted), untilApproved,
                                    false, std::nullopt});
    QPointer<BoosterStarts> self(this);
    const auto handed = desktop_->start(
        *launch, [self, id, number](std::optional<platform::LaunchFailure> failure) {
            if (self) self->answered(id, number, std::move(failure));
        });
    const auto it = launching_.find(id);
    // Forgotten meanwhile.
    if (it == launching_.end() || it->number != number) return handed.has_value();
    if (!handed) {
        launching_.erase(it);
        launchFailed(id, handed.error());
        return false;
    }
    // The game's own program runs: the game has started now, and what it
    // says when it ends, maybe hours later, is no refusal.
    if (*handed == platform::Launcher::game) {
        const Launching launching = *it;
        launching_.erase(it);
        started(id, launching);
        return true;
    }
    it->handingOver = true;
    // Its launcher answered already, as it ended at once.
    if (it->ended) {
        const auto ended = *it->ended;
        answered(id, number, ended);
        return true;
    }
    decideAfterHandOver(id, number);
    return true;
}

void BoosterStarts::answered(const QString& id, int number,
                             std::optional<platform::LaunchFailure> failure) {
    const auto it = launching_.find(id);
    // Decided already (started, or seen running), or started again since.
    if (it == launching_.end() || it->number != number) return;
    // Still within the start: it is decided once it is known what ran.
    if (!it->handingOver) {
        it->ended = std::move(failure);
        return;
    }
    const Launching launching = *it;
    launching_.erase(it);
    if (failure) return launchFailed(id, *failure);
    started(id, launching);
}

QCoro::Task<void> BoosterStarts::decideAfterHandOver(QString id, int number) {
    QPointer<BoosterStarts> self(this);
    const auto sleeper = sleeper_;
    co_await sleeper->sleep(handOverTime);
    if (!self) co_return;
    const auto it = self->launching_.constFind(id);
    if (it == self->launching_.cend() || it->number != number) co_return;
    // Still there past its hand-over: the launcher stays with its game.
    const Launching launching = *it;
    self->launching_.remove(id);
    self->started(id, launching);
}

void BoosterStarts::running(const QString& id) {
    const auto it = launching_.constFind(id);
    if (it == launching_.cend()) return;
    const Launching launching = *it;
    launching_.remove(id);
    started(id, launching);
}

void BoosterStarts::started(const QString& id, const Launching& launching) {
    // Approved meanwhile: there is nothing still awaited to tell of.
    if (launching.unboosted &&
        !(launching.untilApproved && connection_.phase() != Phase::approving)) {
        notice_ = Notice{Notice::Kind::unboosted, id, *launching.unboosted,
                         quelt::tr("запущена без ускорения")};
        noticeUntilApproved_ = launching.untilApproved;
    }
    emit played(id, launching.at);
}

void BoosterStarts::launchFailed(const QString& id, const platform::LaunchFailure& failure) {
    using Kind = platform::LaunchFailure::Kind;
    const QString game = games_.name(id);
    const QString& program = failure.program;
    Notice notice{Notice::Kind::failed, id, {}, {}};
    switch (failure.kind) {
        case Kind::unknown:
            notice.text = quelt::tr("«%@» не запустилась: непонятно, чем её запускать.", game);
            notice.brief = quelt::tr("не запустилась");
            break;
        case Kind::missing:
            notice.text =
                quelt::tr("«%@» не запустилась: на компьютере нет программы «%@».", game, program);
            notice.brief = quelt::tr("не запустилась: нет «%@»", program);
            break;
        case Kind::exited:
            notice.text =
                quelt::tr("«%@» не запустилась: программа «%@» ответила ошибкой (код %lld).", game,
                          program, qint64(failure.code));
            notice.brief =
                quelt::tr("не запустилась: ошибка «%@» (код %lld)", program, qint64(failure.code));
            break;
        case Kind::crashed:
            notice.text = quelt::tr("«%@» не запустилась: программа «%@» аварийно завершилась.",
                                    game, program);
            notice.brief = quelt::tr("не запустилась: сбой «%@»", program);
            break;
    }
    notice_ = std::move(notice);
    noticeUntilApproved_ = false;
    emit changed();
}

void BoosterStarts::approvalSettled() {
    if (notice_ && noticeUntilApproved_ && connection_.phase() != Phase::approving) {
        notice_.reset();
        noticeUntilApproved_ = false;
    }
}

std::optional<BoosterStarts::Notice> BoosterStarts::notice() const {
    if (approvalFor_ && connection_.phase() == Phase::approving)
        return Notice{Notice::Kind::approval, *approvalFor_,
                      quelt::tr("Чтобы ускорить «%@», разреши подключение: в меню Vesk у значка "
                                "на панели нажми «Открыть окно установки». Игра запустится через "
                                "игровой сервер сразу после этого.",
                                games_.name(*approvalFor_)),
                      quelt::tr("ждёт разрешения подключения")};
    return notice_;
}

bool BoosterStarts::dismiss() {
    if (!notice_) return false;
    notice_.reset();
    return true;
}

void BoosterStarts::forget(const QString& id) {
    waiting_.remove(id);
    launching_.remove(id);
    if (approvalFor_ == id) approvalFor_.reset();
    if (notice_ && notice_->id == id) notice_.reset();
}

bool BoosterStarts::boost(const QString& id) {
    if (!games_.launch(id)) return false;
    const auto since = connection_.since();
    bool wait = connection_.phase() == Phase::on;
    if (connection_.gamesRoute() && !connection_.gamesOn())
        connection_.setGames(true);
    else
        wait = false;
    const Phase phase = connection_.phase();
    if (phase == Phase::failed || phase == Phase::off) {
        connection_.connect();
    } else if (!wait) {
        if (phase != Phase::approving) return play(id);
        // The approval is the user's and may take any time: the game starts
        // now, off the tunnel, says so, and the user is shown where the
        // connection is approved for the next boost.
        const bool started =
            start(id,
                  quelt::tr("«%@» запущена без ускорения: подключение ещё не разрешено.",
                            games_.name(id)),
                  true);
        QPointer<BoosterStarts> self(this);
        emit showApproval();
        return self && started;
    }
    playAfterNewConnection(since, id);
    return true;
}

void BoosterStarts::playAfterNewConnection(std::optional<QDateTime> since, const QString& id) {
    startAfterWait(std::move(since), id);
}

QCoro::Task<BoosterStarts::WaitEnd> BoosterStarts::waitForNewConnection(
    std::optional<QDateTime> since, QString id) {
    QPointer<BoosterStarts> self(this);
    const auto clock = clock_;
    const auto sleeper = sleeper_;
    // The wait is bounded from the request, whatever the connection does
    // meanwhile: the user pressed to play.
    const double deadline = clock->monotonic() + boostWait;
    bool approving = false;
    // The approval was stopped (refused, or withdrawn at the orb).
    bool stopped = false;
    co_await sleeper->sleep(firstLook);
    while (self) {
        const Phase phase = connection_.phase();
        if (phase == Phase::failed) co_return WaitEnd::failed;
        if (phase == Phase::noSetup) co_return WaitEnd::noSetup;
        if (phase == Phase::on) {
            const auto now = connection_.since();
            if (now && (!since || *now != *since)) co_return WaitEnd::connected;
        }
        if (phase == Phase::approving) {
            if (!approving) {
                approving = true;
                approvalFor_ = id;
                emit changed();
                if (!self) co_return WaitEnd::gone;
                emit showApproval();
                if (!self) co_return WaitEnd::gone;
            }
        } else if (approving) {
            // Given, or stopped: a connection connected again may still come
            // up within what is left of the wait.
            stopped = phase == Phase::off;
            approving = false;
        }
        if (!waiting_.contains(id)) co_return WaitEnd::gone;
        if (clock->monotonic() >= deadline) {
            if (approving) co_return WaitEnd::stillApproving;
            co_return stopped&& phase == Phase::off ? WaitEnd::notApproved : WaitEnd::timedOut;
        }
        // Nothing to see until the connection publishes a change: the pause
        // lasts until then, or until the deadline.
        const quelt::CancelToken woken;
        const QMetaObject::Connection watch = connection_.watch(this, [woken] { woken.cancel(); });
        co_await sleeper->sleep(deadline - clock->monotonic(), woken);
        if (!self) co_return WaitEnd::gone;
        QObject::disconnect(watch);
        // Once the approval is given or refused its hint goes at once.
        if (approving && connection_.phase() != Phase::approving && approvalFor_ == id) {
            approvalFor_.reset();
            emit changed();
            if (!self) co_return WaitEnd::gone;
        }
    }
    co_return WaitEnd::gone;
}

QCoro::Task<void> BoosterStarts::startAfterWait(std::optional<QDateTime> since, QString id) {
    QPointer<BoosterStarts> self(this);
    const int wait = ++waits_;
    waiting_.insert(id, wait);
    const WaitEnd end = co_await waitForNewConnection(since, id);
    if (!self || self->waiting_.value(id) != wait) co_return;
    self->waiting_.remove(id);
    if (self->approvalFor_ == id) self->approvalFor_.reset();
    const QString name = self->games_.name(id);
    std::optional<QString> why;
    switch (end) {
        case WaitEnd::connected:
        case WaitEnd::gone:
            break;
        case WaitEnd::failed:
            why = quelt::tr("«%@» запущена без ускорения: Vesk не подключился.", name);
            break;
        case WaitEnd::noSetup:
            why = quelt::tr("«%@» запущена без ускорения: в Vesk нет настройки.", name);
            break;
        case WaitEnd::notApproved:
            why = quelt::tr("«%@» запущена без ускорения: подключение не разрешено.", name);
            break;
        case WaitEnd::stillApproving:
            why = quelt::tr("«%@» запущена без ускорения: подключение ещё не разрешено.", name);
            break;
        case WaitEnd::timedOut:
            why = quelt::tr("«%@» запущена без ускорения: подключение не поднялось вовремя.", name);
            break;
    }
    if (end == WaitEnd::gone) co_return;
    self->start(id, why, end == WaitEnd::stillApproving);
}

}  // namespace vesk
