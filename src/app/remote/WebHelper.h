// The tray program's side of its web helper: the process that holds the
// windows with web content (the cinema, the booster, the trailer), so that
// the tray program itself never loads the web engine. The helper is started
// when a message is first sent, or ahead of a window about to be asked for
// (at the launch, which ends by showing the cinema). When its last window
// has closed it says it is idle, with the count of messages it has read;
// only when that is every message sent does the program close the channel,
// and the helper ends. A message sent while it ends waits for a fresh
// helper, so a window asked for at that moment still opens. A helper that
// dies (crashes, is killed, or breaks its channel) is started again at once
// when it held windows, and they are asked for again; one that dies again after
// that is given up: its windows are gone, the user is told, and the next
// window asked for starts a fresh one. Each death is told on the program's
// error output. The program never waits on it: messages wait in line until
// it connects.
//
// The channel is a local socket of the program's own, in the user's runtime
// folder, open to the user alone; the one peer it takes is the helper
// process it started (checked by the socket's credentials).
#pragma once

#include "CinemaSignOut.h"
#include "wire/HelperChannel.h"
#include "wire/HelperWire.h"

#include "base/Clock.h"

#include <QByteArray>
#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

namespace vesk {

class SiteCookies;

class WebHelper : public QObject {
    Q_OBJECT
public:
    // program: the helper's executable; the site's cookies it tells go to
    // `cookies` (the program's store when none).
    explicit WebHelper(QString program, QObject* parent = nullptr);
    WebHelper(QString program, SiteCookies* cookies,
              std::shared_ptr<quelt::Sleeper> sleeper = quelt::Sleeper::system(),
              QObject* parent = nullptr);
    ~WebHelper() override;

    // The helper installed beside the running program's executable.
    static QString defaultProgram();

    // Starts the helper when none runs, ahead of a window that is about
    // to be asked for: the web engine's own start, the longest part of a
    // window's first showing, then overlaps the caller's work.
    void prepare();
    // Sends a message, starting the helper first when it is not running.
    void send(const HelperWire::ToHelper& message);
    // Sends a message to a running helper only.
    void tell(const HelperWire::ToHelper& message);
    bool isRunning() const;
    // The helper's process id; 0 when none runs.
    qint64 processId() const;

    // Signs the user out of the cinema site: asks the helper for the site's
    // cookies as its store holds them (starting it when none runs: the
    // helper tells them before anything else), sends the site's sign-out
    // with them, then has the helper wipe the site's data. Done when it
    // has, or when the helper went away.
    QCoro::Task<void> signOut(CinemaSignOut::Options options = {});

    // How long the sign-out waits for the helper to tell the cookies.
    static constexpr double cookieWait = 15.0;

signals:
    // What the helper told of its cinema window, and of its booster window.
    void cinemaNews(const vesk::HelperWire::CinemaNews& message);
    void boosterNews(const vesk::HelperWire::BoosterNews& message);
    // The helper ended (closed its last window, or died for good): every
    // window it held is gone.
    void ended();
    // The helper died: the windows it held are to be asked for again,
    // which starts a fresh one (requests sent to the dead one are answered
    // empty).
    void restarted();
    // The helper started again died too: its windows are gone (ended()
    // comes first), and the user is to be told.
    void failedAgain();
    // A request of signOut() was answered (-1: every request, the helper
    // having ended).
    void answered(int request);
    // The helper told the site's cookies.
    void cookiesTold();
    // The user chose one of the program's own commands in a window of the
    // helper (its menu bar or keys), with its argument.
    void commandChosen(const QString& action, const QVariant& argument);

private:
    void start();
    void accept();
    void stop();
    void retire();
    void processEnded(QProcess* process);
    // What is left of a helper that has gone: its channel and process.
    void forget();
    void dispatch(const HelperWire::ToTray& message);

    QString program_;
    SiteCookies* cookies_;
    std::shared_ptr<quelt::Sleeper> sleeper_;
    QLocalServer server_;
    QPointer<QProcess> process_;
    QPointer<TrayChannel> channel_;
    QList<HelperWire::ToHelper> waiting_;
    // Messages sent over the present channel, to be matched with the count
    // the helper read when it says it is idle.
    qint64 sent_ = 0;
    // The channel was closed for an idle helper, which is ending.
    bool retiring_ = false;
    // A message waiting while the helper ends needs a fresh one.
    bool wanted_ = false;
    int nextRequest_ = 0;
    // The helper was started again after a death and has not ended well
    // since: a second death is given up.
    bool revived_ = false;

    // How long an idle helper has to end once its channel closed.
    static constexpr std::chrono::seconds retireWait{5};
};

}  // namespace vesk
