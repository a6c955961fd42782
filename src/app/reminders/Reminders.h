// Release reminders: the titles the user follows on the cinema site become
// desktop notifications of their coming releases. The follow list is read
// with the cookies of the user's sign-in there; the release API says what is
// coming; the planner picks and phrases the reminders; each pass replaces
// the pending notifications whole. A click opens the title's page.
#pragma once

#include "NotificationCenter.h"

#include "base/CancelToken.h"
#include "base/Clock.h"
#include "desktop/SettingsKeys.h"
#include "releases/ReleaseClient.h"
#include "service/HttpTransport.h"

#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace vesk {

class SiteCookies;

class Reminders : public QObject {
    Q_OBJECT

public:
    struct Options {
        platform::NotificationCenter* center = nullptr;  // the desktop's when none
        QSettings* defaults = nullptr;                   // the application's store when none
        // The cinema site's cookies as the web helper told them (the
        // program's store when none).
        SiteCookies* cookies = nullptr;
        QUrl followList{};  // https://<main host>/api/follow when empty
        quelt::HttpTransport::Send send = quelt::HttpTransport::live();
        std::optional<quelt::ReleaseClient> client{};  // the service's when none
        std::shared_ptr<quelt::Clock> clock = quelt::Clock::system();
        std::shared_ptr<quelt::Sleeper> sleeper = quelt::Sleeper::system();
    };

    explicit Reminders(QObject* parent = nullptr);
    explicit Reminders(Options options, QObject* parent = nullptr);
    ~Reminders() override;

    // How the release service's client names the program: its own version
    // and build number.
    static quelt::ClientIdentity serviceIdentity();

    // Called with the title id of a clicked reminder.
    std::function<void(qint64)> onOpenTitle;

    // Answers clicks, rebuilds every 30 minutes and once 4 s from now.
    void start();
    // A rebuild after `seconds`, replacing one not yet begun.
    void schedule(double seconds);
    // Drops a rebuild that schedule() or followed() left waiting (signing
    // out of the cinema leaves nothing to remind of).
    void cancelPending();
    // A title was followed or unfollowed in the cinema page.
    void followed();

    // "reminders.enabled": true unless stored false.
    bool enabled() const;
    // "on", "off" or "denied".
    QCoro::Task<QString> state();
    // Switches reminders off and removes the pending ones; "off".
    QCoro::Task<QString> disable();
    // The page's enable operation: switches reminders on, asks for
    // permission when never asked, rebuilds at once; the new state.
    QCoro::Task<QString> enable();

    // One pass (public for tests; the schedule runs it).
    QCoro::Task<void> rebuild();
    // The follow list, or none (signed out, an error, a bad answer).
    QCoro::Task<std::optional<QList<qint64>>> follows();

    // How long a pass waits for the site's cookies that the web helper has
    // not told yet (it starts with the program's first window, and may be
    // slow). A pass that went without them runs again as soon as they come.
    static constexpr double cookieWait = 30.0;

    static constexpr auto enabledKey = SettingsKeys::remindersEnabled.data();
    // The most bytes of the follow list read: a list of a few thousand
    // titles is far below it, and the answer is held in memory.
    static constexpr qsizetype followListLimit = 1 << 20;

private:
    QCoro::Task<void> wait(double seconds, quelt::CancelToken cancel);
    QCoro::Task<void> tick();
    void clicked(const platform::NotificationRequest& request);
    void cookiesChanged();

    Options options_;
    std::unique_ptr<platform::NotificationCenter> ownCenter_;
    platform::NotificationCenter* center_ = nullptr;
    QSettings* defaults_ = nullptr;
    quelt::CancelToken pending_ = quelt::CancelToken::none();
    quelt::CancelToken life_;
    bool started_ = false;
    // The last pass found no cookie of the site.
    bool missedCookies_ = false;
};

}  // namespace vesk
