#include "ExitCheck.h"

#include "base/Localized.h"
#include "core/ForeignConfig.h"
#include "links/ShareKey.h"

#include <QPointer>
#include <QStringList>

namespace vesk {

namespace {

// Pauses after each failed try, in seconds.
constexpr double firstRetryPause = 1.5;
constexpr double laterRetryPause = 3.0;
constexpr int tries = 3;

}  // namespace

ExitCheck::ExitCheck(Ask ask, std::shared_ptr<quelt::Sleeper> sleeper, QObject* parent)
    : QObject(parent), ask_(std::move(ask)), sleeper_(std::move(sleeper)) {}

ExitCheck::~ExitCheck() {
    // A running check ends without touching the check once it is gone.
    if (current_) current_->cancel();
}

void ExitCheck::start(bool anyExit) {
    running_ = true;
    emit started();
    quelt::CancelToken cancel;
    current_ = cancel;  // a previous check is replaced, not cancelled
    run(++checks_, cancel, anyExit);
}

void ExitCheck::cancel() {
    if (current_) current_->cancel();
    running_ = false;
}

QCoro::Task<void> ExitCheck::run(quint64 check, quelt::CancelToken cancel, bool anyExit) {
    QPointer<ExitCheck> self(this);
    const auto ask = ask_;
    const auto sleeper = sleeper_;
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (cancel.isCancelled()) break;
        const std::optional<TunnelExit> exit = co_await ask(anyExit);
        if (!self) co_return;
        if (exit) {
            if (cancel.isCancelled()) break;
            emit seen(*exit);
            break;
        }
        // An interrupted pause counts as a full one; cancellation is looked
        // at right after.
        co_await sleeper->sleep(attempt == 0 ? firstRetryPause : laterRetryPause, cancel);
        if (!self) co_return;
        if (cancel.isCancelled()) break;
        if (attempt == tries - 1) emit missing();
    }
    if (!self) co_return;
    // Only the newest check owns the flag: a cancelled one that ends late
    // leaves a newer check's flag alone.
    if (check == checks_) running_ = false;
}

std::optional<QString> ExitCheck::certificateNote(const QString& config,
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
