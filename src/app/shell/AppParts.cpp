#include "AppParts.h"

#include "LiveUpdates.h"
#include "connection/ConnectionModel.h"
#include "desktop/Alerts.h"
#include "desktop/AppIdentity.h"
#include "desktop/UserDefaults.h"
#include "reminders/Reminders.h"
#include "remote/RemoteBoosterWindow.h"
#include "remote/RemoteCinema.h"
#include "remote/WebHelper.h"
#include "tray/ConnectionUI.h"

#include "BuildSettings.h"
#include "IdleTime.h"
#include "NotificationCenter.h"
#include "ProgramChooser.h"
#include "SystemPasteboard.h"
#include "base/Localized.h"
#include "booster/BoosterModel.h"
#include "store/InstallID.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "vpn/ServiceActivation.h"
#include "vpn/ServiceTunnelPreferences.h"

using namespace Qt::StringLiterals;

namespace vesk::AppParts {

namespace {

std::unique_ptr<DesktopTunnel> tunnel() {
    const QString socket = platform::ServiceTunnelPreferences::defaultSocket();
    auto preferences = std::make_shared<platform::ServiceTunnelPreferences>(socket);
    auto activation = std::make_shared<platform::ServiceActivation>(socket);
    // What it installed is known again after a restart, kept beside the
    // connection's other settings.
    activation->setSettings(std::shared_ptr<QSettings>(quelt::InstallID::applicationSettings()));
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

std::function<QCoro::Task<std::optional<QString>>()> gameChooser(QDBusConnection bus) {
    return [bus] {
        return platform::ProgramChooser::choose(
            {.title = quelt::tr("Своя игра"), .acceptLabel = quelt::tr("Добавить"), .folder = {}},
            bus);
    };
}

AppDelegate::Parts live() {
    AppDelegate::Parts parts;
    parts.connection = []() -> std::unique_ptr<AppConnection> {
        return std::make_unique<ConnectionModel>(tunnel(), std::make_unique<DesktopProfile>());
    };
    parts.booster = [](BoosterConnection& connection) {
        BoosterModel::Services services;
        services.defaults = &UserDefaults::store();
        services.chooseApp = gameChooser(QDBusConnection::sessionBus());
        return std::make_unique<BoosterModel>(connection, std::move(services));
    };
    parts.connectionUI = [](AppConnection& connection,
                            BoosterModel& booster) -> std::unique_ptr<ConnectionControls> {
        return std::make_unique<ConnectionUI>(*connection.model(), &booster);
    };
    // The windows with web content live in the web helper, started when
    // one of them is first shown; the program itself never loads the web
    // engine.
    static WebHelper* helper = new WebHelper(WebHelper::defaultProgram(), qApp);
    // A helper that died twice in a row is not started again by itself: the
    // user learns why the windows went.
    static const QMetaObject::Connection toldOfFailure =
        QObject::connect(helper, &WebHelper::failedAgain, helper, [] {
            platform::NotificationRequest request;
            request.identifier = u"vesk-web-failed"_s;
            request.title = quelt::tr("Кинозал и ускоритель закрылись");
            request.body = quelt::tr(
                "Процесс их окон дважды подряд завершился аварийно. Открой их снова из меню Vesk.");
            request.fireAt = QDateTime::currentDateTimeUtc();
            [[maybe_unused]] const auto shown = notifications().add(std::move(request));
        });
    parts.boosterWindow = [](BoosterModel& model) -> std::unique_ptr<BoosterHost> {
        return std::make_unique<RemoteBoosterWindow>(*helper, model, &UserDefaults::store());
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
        return std::make_unique<RemoteCinema>(*helper, start);
    };
    parts.prepareCinema = [] { helper->prepare(); };
    parts.signOut = [] { return helper->signOut(); };
    parts.windowCommands = [](std::function<void(const QString&, const QVariant&)> run) {
        QObject::connect(helper, &WebHelper::commandChosen, helper, std::move(run));
    };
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
