// The service's listening socket: bound at its path (or passed by systemd),
// claimed from an earlier service, listened on, its peers accepted, and its
// path removed on the way out.
//
// One service at a time: a second one started beside a running one (an
// update by hand, a second terminal) takes the path over from it, never
// from under it (RunningService asks the earlier one to end), and only once
// it has ended is the path bound anew. A service removes its path on its
// way out only while the path is still the socket it bound: never one that
// another process holds by now.
//
// Every peer is untrusted: it is served only when its user (read from the
// socket by SO_PEERCRED) is one allowed at installation, and each allowed
// user has connections of their own to spend.
#pragma once

#include "Descriptor.h"
#include "system/LogPace.h"

#include <QMultiHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <sys/types.h>

#include <expected>
#include <optional>

class QLocalSocket;
class QSocketNotifier;

namespace vesk::tunnel {

class ServiceSocket : public QObject {
    Q_OBJECT
public:
    ServiceSocket(QString path, QSet<uid_t> allowedUsers, QObject* parent = nullptr);
    // Closes the socket, and removes its path while it is still this one.
    ~ServiceSocket() override;

    // Takes the socket: the one systemd passed when there is one, else its
    // path, bound for this process (mode 0666: every peer is checked on
    // connection). A socket nobody serves is replaced; a service of this
    // program running as root is asked to end and waited for up to
    // `waitMs`; anything else is refused with the line that says why. The
    // socket is not listened on until listen(): a peer that reaches the
    // service finds it ready, and another start waits for that moment.
    std::expected<void, QString> claim(int waitMs = 10000);
    // Listens, lets another start look at the socket, and accepts peers.
    // False when it cannot.
    bool listen();
    // The service that had the path before and ended for this one.
    std::optional<pid_t> replaced() const { return replaced_; }

signals:
    // A peer of an allowed user, connected; it goes when it hangs up.
    void peerConnected(QLocalSocket* peer);

private:
    void accept();
    void release();

    QString path_;
    QSet<uid_t> allowedUsers_;
    quelt::Descriptor fd_;
    // Whether the socket was bound here (not passed by systemd).
    bool bound_ = false;
    // The path's lock, held from the claim until listen().
    quelt::Descriptor lock_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::optional<pid_t> replaced_;
    QSocketNotifier* acceptor_ = nullptr;
    // The served connections, by their peer's user.
    QMultiHash<uid_t, QObject*> clients_;
    LogPace refusals_;
};

}  // namespace vesk::tunnel
