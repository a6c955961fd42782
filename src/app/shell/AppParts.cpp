#include "AppParts.h"

#include "Alerts.h"
#include "AppIdentity.h"
#include "ConnectionUI.h"
#include "LiveBoosterWindow.h"
#include "LiveCinema.h"
#include "LiveConnection.h"
#include "LiveUpdates.h"
#include "Reminders.h"
#include "UserDefaults.h"

#include "BuildSettings.h"
#include "IdleTime.h"
#include "NotificationCenter.h"
#include "SystemPasteboard.h"
#include "booster/BoosterModel.h"
#include "cinema/CinemaProfile.h"
#include "cinema/CinemaSignOut.h"
#include "store/InstallID.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if __has_include("tunnel/ServiceTunnelPreferences.h")
#include "tunnel/ServiceActivation.h"
#include "tunnel/ServiceTunnelPreferences.h"
#define VESK_HAS_TUNNEL_SERVICE 1
#else
#include "tunnel/ExtensionActivation.h"
#include "tunnel/TunnelPreferences.h"
#endif

using namespace Qt::StringLiterals;

namespace vesk::AppParts {

namespace {

#ifndef VESK_HAS_TUNNEL_SERVICE
// A build without the tunnel service's client: no configuration is stored
// and every start is refused with a sentence the user can act on.
platform::TunnelError noService() {
    return platform::TunnelError{
        platform::TunnelError::extensionDomain(), 0,
        QCoreApplication::translate("AppParts", "Служба туннеля не установлена.")};
}

class AbsentConfiguration final : public platform::TunnelConfiguration {
public:
    QCoro::Task<std::optional<platform::TunnelError>> save() override { co_return noService(); }
    QCoro::Task<std::optional<platform::TunnelError>> loadBack() override { co_return noService(); }
    platform::TunnelSession* session() override { return nullptr; }
};

class AbsentPreferences final : public platform::TunnelPreferences {
public:
    QCoro::Task<std::expected<Configurations, platform::TunnelError>> loadAll() override {
        co_return Configurations{};
    }
    std::shared_ptr<platform::TunnelConfiguration> makeNew() override {
        return std::make_shared<AbsentConfiguration>();
    }
};

class AbsentActivation final : public platform::ExtensionActivation {
public:
    void submitActivation(const QString&) override {
        QMetaObject::invokeMethod(
            this, [this] { emit failed(noService()); }, Qt::QueuedConnection);
    }
};
#endif

std::unique_ptr<DesktopTunnel> tunnel() {
#ifdef VESK_HAS_TUNNEL_SERVICE
    const QString socket = platform::ServiceTunnelPreferences::defaultSocket();
    auto preferences = std::make_shared<platform::ServiceTunnelPreferences>(socket);
    auto activation = std::make_shared<platform::ServiceActivation>(socket);
#else
    auto preferences = std::make_shared<AbsentPreferences>();
    auto activation = std::make_shared<AbsentActivation>();
#endif
    return std::make_unique<DesktopTunnel>(std::move(preferences), std::move(activation),
                                           quelt::Sleeper::system());
}

// The user-defaults store lives for the process; the owner shares it.
std::shared_ptr<QSettings> userDefaults() {
    return std::shared_ptr<QSettings>(&UserDefaults::store(), [](QSettings*) {});
}

platform::NotificationCenter& notifications() {
    static platform::DesktopNotificationCenter center(
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
            .filePath(u"reminders.json"_s));
    return center;
}

}  // namespace

AppDelegate::Parts live() {
    AppDelegate::Parts parts;
    parts.connection = []() -> std::unique_ptr<AppConnection> {
        return std::make_unique<LiveConnection>(
            std::make_unique<ConnectionModel>(tunnel(), std::make_unique<DesktopProfile>()));
    };
    parts.booster = [](BoosterConnection& connection) {
        BoosterModel::Services services;
        services.defaults = &UserDefaults::store();
        return std::make_unique<BoosterModel>(connection, std::move(services));
    };
    parts.connectionUI = [](AppConnection& connection,
                            BoosterModel& booster) -> std::unique_ptr<ConnectionControls> {
        return std::make_unique<ConnectionUI>(*connection.model(), &booster);
    };
    parts.boosterWindow = [](BoosterModel& model) -> std::unique_ptr<BoosterHost> {
        return std::make_unique<LiveBoosterWindow>(model, &UserDefaults::store());
    };
    parts.reminders = [] {
        Reminders::Options options;
        options.center = &notifications();
        return std::make_unique<Reminders>(std::move(options));
    };
    parts.updater = []() -> std::unique_ptr<Updates> {
        return std::make_unique<LiveUpdates>(Updater::Environment::standard(shortVersion()));
    };
    parts.cinema = [](const QUrl& start) -> std::unique_ptr<CinemaHost> {
        return std::make_unique<LiveCinema>(start);
    };
    parts.signOut = [] { return CinemaSignOut::run(CinemaProfile::shared()); };
    parts.defaults = userDefaults();
    parts.notifications = &notifications();
    static platform::SystemPasteboard pasteboard;
    parts.pasteboard = &pasteboard;
    parts.setupDefaults = std::shared_ptr<QSettings>(quelt::InstallID::applicationSettings());
    parts.idle = &platform::IdleTime::system();
    parts.sleeper = quelt::Sleeper::system();
    // Each window has its own entry in the desktop's task bar; without a
    // window only the tray item remains, so there is nothing more to switch.
    parts.setPolicy = [](AppDelegate::Policy) {};
    parts.alert = [](const UpdatePolicy::Alert& alert, std::function<void(int)> done) {
        // The one default button of an alert without buttons of its own.
        const QStringList buttons =
            alert.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : alert.buttons;
        Alerts::show(nullptr, alert.title, alert.text, buttons, std::nullopt,
                     [done](Alerts::Answer answer) {
                         if (done) done(answer.button);
                     });
    };
    parts.quit = [] { QCoreApplication::quit(); };
#if defined(__GLIBC__)
    // The allocator keeps freed pages for reuse; a tray program without a
    // window has no use for them.
    parts.releaseMemory = [] { malloc_trim(0); };
#endif
    parts.downloadPage = quelt::BuildSettings::downloadPage();
    return parts;
}

}  // namespace vesk::AppParts
