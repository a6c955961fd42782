// The tray program's side of its web helper: the process that holds the
// windows with web content (the cinema, the booster, the trailer), so that
// the tray program itself never loads the web engine. The helper is started
// when a message is first sent and ends by itself when its last window
// closes; one that ended or died is started again by the next message. The
// program never waits on it: messages wait in line until it connects.
//
// The channel is a local socket of the program's own, in the user's runtime
// folder, open to the user alone; the one peer it takes is the helper
// process it started (checked by the socket's credentials).
#pragma once

#include "desktop/HelperChannel.h"
#include "desktop/HelperWire.h"

#include <QByteArray>
#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>

#include <QCoro/QCoroTask>

namespace vesk {

class WebHelper : public QObject {
    Q_OBJECT
public:
    // program: the helper's executable.
    explicit WebHelper(QString program, QObject* parent = nullptr);
    ~WebHelper() override;

    // The helper beside the running program's executable, unless a test
    // named another with useProgram().
    static QString defaultProgram();
    static void useProgram(const QString& program);

    // Sends a message, starting the helper first when it is not running.
    void send(HelperWire::Kind kind, const QJsonObject& body = {});
    // Sends a message to a running helper only.
    void tell(HelperWire::Kind kind, const QJsonObject& body = {});
    bool isRunning() const;
    // The helper's process id; 0 when none runs.
    qint64 processId() const;

    // Asks the helper to sign the user out of the cinema site (its web
    // profile holds the site's cookies and storage); done when it has, or
    // when the helper went away.
    QCoro::Task<void> signOut();

signals:
    void received(const vesk::HelperWire::Message& message);
    // The helper ended (closed its last window, or died): every window it
    // held is gone.
    void ended();
    // A request of signOut() was answered (-1: every request, the helper
    // having ended).
    void answered(int request);

private:
    void start();
    void accept();
    void stop();
    void dispatch(const HelperWire::Message& message);

    QString program_;
    QLocalServer server_;
    QPointer<QProcess> process_;
    QPointer<HelperChannel> channel_;
    QList<HelperWire::Message> waiting_;
    int nextRequest_ = 0;
};

}  // namespace vesk
