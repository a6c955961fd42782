#include "SetupSession.h"

#include "base/Calendar.h"
#include "base/DateText.h"
#include "base/Localized.h"
#include "desktop/SettingsKeys.h"

#include <QLocale>
#include <QPointer>

namespace vesk {

SetupSession::SetupSession(std::unique_ptr<DesktopProfile> profile,
                           std::shared_ptr<QSettings> defaults, std::function<bool()> hasStoredLink,
                           QTimeZone timeZone, QObject* parent)
    : QObject(parent),
      profile_(std::move(profile)),
      defaults_(std::move(defaults)),
      hasStoredLink_(std::move(hasStoredLink)),
      timeZone_(std::move(timeZone)) {
    QPointer<SetupSession> self(this);
    profile_->onChange = [self] {
        if (self) self->read();
    };
}

SetupSession::~SetupSession() {
    profile_->onChange = nullptr;
}

template <typename T>
void SetupSession::publish(T& field, T value) {
    if (field == value) return;
    field = std::move(value);
    emit changed();
}

bool SetupSession::hasSetup() const {
    return (hasStoredLink_ && hasStoredLink_()) || profile_->config().has_value();
}

bool SetupSession::needsSetup() const {
    return !adding_ && !(hasStoredLink_ && hasStoredLink_()) && !profile_->config().has_value();
}

bool SetupSession::isOwnSetup() const {
    const auto& p = profile_->profile();
    return !p || !p->foreign;
}

std::optional<QString> SetupSession::storedPin() const {
    const std::optional<QString> stored = profile_->pinned();
    return stored && !gamesOnly_.contains(*stored) ? stored : std::nullopt;
}

void SetupSession::read() {
    publish(storeRefreshing_, profile_->isRefreshing());
    const auto& p = profile_->profile();
    QList<quelt::ServerProfile::Entrance> list =
        p ? p->entrances : QList<quelt::ServerProfile::Entrance>();
    if (list != entrances_ && onEntrancesReplaced) onEntrancesReplaced();
    publish(entrances_, std::move(list));

    // Copies: a change signal may come back here before this call is over.
    const std::optional<QString> config = profile_->config();
    if (const std::optional<quelt::CoreDocument> document = profile_->document();
        isOwnSetup() && document) {
        publish(gamesRoute_, quelt::XrayConfig::gamesRoute(*document));
        publish(gamesOnly_, quelt::XrayConfig::gamesEntrances(*document));
    } else {
        publish(gamesRoute_, std::optional<quelt::XrayConfig::GamesRoute>());
        publish(gamesOnly_, {});
    }
    publish(hasCabinet_, isOwnSetup() && profile_->cabinetURL().has_value());

    std::optional<QString> note;
    if (p && !config)
        note = p->message.isEmpty()
                   ? quelt::tr("Сейчас настройка не действует. Обнови её чуть позже.")
                   : p->message;
    publish(serverNote_, note);

    QString line = p ? p->title : QString();
    if (p && p->until) {
        if (!line.isEmpty()) line += QStringLiteral(" · ");
        line +=
            quelt::tr("до ") + quelt::DateText::format(*p->until, quelt::Calendar(timeZone_),
                                                       QLocale(QLocale::Russian, QLocale::Russia),
                                                       quelt::DateText::Fields::dayMonth);
    }
    publish(setupLine_, line);
    if (onRead) onRead();
}

void SetupSession::take(const QString& text, bool found, std::function<void(bool)> done) {
    publish(adding_, true);
    publish(addError_, std::optional<QString>());
    takeTask(text, found, std::move(done));
}

QCoro::Task<void> SetupSession::takeTask(QString text, bool found, std::function<void(bool)> done) {
    QPointer<SetupSession> self(this);
    const auto result = co_await profile_->add(std::move(text));
    if (!self) co_return;
    if (result) {
        if (onAdded) onAdded();
        if (!self) co_return;
        publish(found_, found);
        publish(adding_, false);
        if (done) done(true);
    } else {
        publish(addError_, std::optional<QString>(result.error().errorDescription()));
        publish(found_, false);
        publish(adding_, false);
        if (done) done(false);
    }
}

void SetupSession::forget() {
    profile_->forget();
    publish(found_, false);
    defaults_->setValue(SettingsKeys::clipboardOff, true);
}

void SetupSession::clearFound() {
    publish(found_, false);
}

QCoro::Task<std::optional<QString>> SetupSession::refresh() {
    QPointer<SetupSession> self(this);
    const std::optional<QString> before = profile_->config();
    const std::optional<QString> failure = co_await profile_->refresh();
    if (!self) co_return std::nullopt;
    if (failure) co_return failure;
    const std::optional<QString> after = profile_->config();
    if (!after) co_return std::nullopt;
    freshness_.fetched(!before || *before != *after);
    co_return std::nullopt;
}

}  // namespace vesk
