#include "Reminders.h"

#include "desktop/AppIdentity.h"

#include "FollowList.h"
#include "desktop/UserDefaults.h"
#include "site/Site.h"
#include "site/SiteCookies.h"

#include "base/Calendar.h"
#include "base/Numbers.h"
#include "releases/ReminderPlanner.h"
#include "service/ClientIdentity.h"
#include "service/TwoRoads.h"
#include "store/InstallID.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace vesk {

namespace {

using Authorization = platform::NotificationCenter::Authorization;

bool allowed(Authorization status) {
    return status == Authorization::authorized || status == Authorization::provisional;
}

quelt::ReleaseClient serviceClient() {
    return quelt::ReleaseClient(
        Reminders::serviceIdentity(), quelt::ReleaseClient::defaultBase(),
        [] { return std::optional<QString>(); }, std::nullopt, 1.2, quelt::TwoRoads::shared());
}

// One rebuild after a pause; a cancelled pause ends it without a rebuild.
QCoro::Task<void> later(QPointer<Reminders> self, std::shared_ptr<quelt::Sleeper> sleeper,
                        double seconds, quelt::CancelToken cancel) {
    if (seconds > 0) co_await sleeper->sleep(seconds, cancel);
    if (cancel.isCancelled() || !self) co_return;
    co_await self->rebuild();
}

QCoro::Task<void> askThenSchedule(QPointer<Reminders> self, platform::NotificationCenter* center) {
    const Authorization status = co_await center->authorization();
    if (!self) co_return;
    if (status == Authorization::notDetermined) {
        co_await center->requestAuthorization();
        if (!self) co_return;
    }
    self->schedule(1.5);
}

QCoro::Task<void> every(QPointer<Reminders> self, std::shared_ptr<quelt::Sleeper> sleeper,
                        quelt::CancelToken life) {
    while (true) {
        const bool slept = co_await sleeper->sleep(1800, life);
        if (!slept || !self) co_return;
        self->schedule(0);
    }
}

}  // namespace

quelt::ClientIdentity Reminders::serviceIdentity() {
    return quelt::ClientIdentity(
        shortVersion(), buildNumber(), [] { return quelt::InstallID::current(); },
        quelt::ClientIdentity::Platform::linux);
}

Reminders::Reminders(QObject* parent) : Reminders(Options{}, parent) {}

Reminders::Reminders(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    if (options_.center) {
        center_ = options_.center;
    } else {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        ownCenter_ = std::make_unique<platform::DesktopNotificationCenter>(
            QDir(folder).filePath(u"reminders.json"_s), options_.clock);
        center_ = ownCenter_.get();
    }
    defaults_ = options_.defaults ? options_.defaults : &UserDefaults::store();
    if (!options_.cookies) options_.cookies = &SiteCookies::shared();
    connect(options_.cookies, &SiteCookies::changed, this, &Reminders::cookiesChanged);
    if (options_.followList.isEmpty())
        options_.followList = Site::home().resolved(QUrl(u"/api/follow"_s));
    if (!options_.client) options_.client = serviceClient();
}

Reminders::~Reminders() {
    life_.cancel();
    pending_.cancel();
}

bool Reminders::enabled() const {
    const QVariant value = defaults_->value(QLatin1StringView(enabledKey));
    return value.typeId() == QMetaType::Bool ? value.toBool() : true;
}

void Reminders::start() {
    if (started_) return;
    started_ = true;
    connect(center_, &platform::NotificationCenter::activated, this, &Reminders::clicked);
    every(QPointer<Reminders>(this), options_.sleeper, life_);
    schedule(4.0);
}

void Reminders::schedule(double seconds) {
    pending_.cancel();
    pending_ = quelt::CancelToken();
    later(QPointer<Reminders>(this), options_.sleeper, seconds, pending_);
}

void Reminders::cancelPending() {
    pending_.cancel();
}

void Reminders::followed() {
    if (!enabled()) {
        schedule(1.5);
        return;
    }
    askThenSchedule(QPointer<Reminders>(this), center_);
}

QCoro::Task<QString> Reminders::state() {
    const Authorization status = co_await center_->authorization();
    if (status == Authorization::denied) co_return u"denied"_s;
    if (allowed(status) && enabled()) co_return u"on"_s;
    co_return u"off"_s;
}

QCoro::Task<QString> Reminders::disable() {
    defaults_->setValue(QLatin1StringView(enabledKey), false);
    center_->removeAllPending();
    co_return u"off"_s;
}

QCoro::Task<QString> Reminders::enable() {
    QPointer<Reminders> self(this);
    defaults_->setValue(QLatin1StringView(enabledKey), true);
    const Authorization status = co_await center_->authorization();
    if (!self) co_return u"off"_s;
    if (status == Authorization::notDetermined) {
        co_await center_->requestAuthorization();
        if (!self) co_return u"off"_s;
    }
    schedule(0);
    co_return co_await state();
}

QCoro::Task<void> Reminders::rebuild() {
    QPointer<Reminders> self(this);
    const Authorization status = co_await center_->authorization();
    if (!self) co_return;
    if (!enabled() || !allowed(status)) {
        // Switched off: nothing may stay scheduled. Without permission the
        // pending ones are left for the system to hold back.
        if (!enabled()) center_->removeAllPending();
        co_return;
    }
    const std::optional<QList<qint64>> ids = co_await follows();
    if (!self || !ids) co_return;
    if (ids->isEmpty()) {
        center_->removeAllPending();
        co_return;
    }
    const quelt::CancelToken never = quelt::CancelToken::none();
    const auto loaded = co_await options_.client->upcoming(*ids, never);
    if (!self || !loaded) co_return;

    const QDateTime now = options_.clock->now();
    const QSet<qint64> remindFor(ids->begin(), ids->end());
    const QList<quelt::PlannedReminder> plan = quelt::ReminderPlanner::plan(
        loaded->value.items, remindFor, now, quelt::Calendar::current(), 9, std::nullopt,
        quelt::ReminderPlanner::limit);
    center_->removeAllPending();
    for (const quelt::PlannedReminder& reminder : plan) {
        // A reminder whose moment passed while the requests were being
        // added fires a second from now.
        const QDateTime soonest = options_.clock->now().addSecs(1);
        platform::NotificationRequest request{
            reminder.id,   reminder.title,         reminder.body,
            u"releases"_s, reminder.event.titleID, std::max(reminder.fireAt, soonest)};
        co_await center_->add(std::move(request));
        if (!self) co_return;
    }
}

QCoro::Task<std::optional<QList<qint64>>> Reminders::follows() {
    QPointer<Reminders> self(this);
    QPointer<SiteCookies> store(options_.cookies);
    const bool known = co_await store->known(cookieWait, options_.sleeper, life_);
    if (!self || !store) co_return std::nullopt;
    const QList<QNetworkCookie> cookies =
        known ? SiteCookies::forHost(store->cookies(), Site::home().host())
              : QList<QNetworkCookie>();
    missedCookies_ = cookies.isEmpty();
    if (cookies.isEmpty()) co_return std::nullopt;
    QNetworkRequest request(options_.followList);
    request.setTransferTimeout(15'000);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Cookie", SiteCookies::header(cookies));
    request.setAttribute(quelt::HttpTransport::bodyLimitAttribute, followListLimit);
    quelt::HttpTransport::Request get{request, "GET", {}};
    const quelt::CancelToken never = quelt::CancelToken::none();
    const quelt::HttpTransport::Result answer = co_await options_.send(std::move(get), never);
    if (!answer || answer->status != 200 || answer->body.size() > followListLimit)
        co_return std::nullopt;
    co_return FollowList::read(answer->body);
}

void Reminders::cookiesChanged() {
    if (!missedCookies_ ||
        SiteCookies::forHost(options_.cookies->cookies(), Site::home().host()).isEmpty())
        return;
    missedCookies_ = false;
    schedule(0);
}

void Reminders::clicked(const platform::NotificationRequest& request) {
    if (!request.titleId) return;
    const qint64 id = *request.titleId;
    QTimer::singleShot(0, this, [this, id] {
        if (onOpenTitle) onOpenTitle(id);
    });
}

}  // namespace vesk
