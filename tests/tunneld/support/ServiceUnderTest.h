// The tunnel service run for real in the test's namespace, with a copy of the
// fake core in a folder of the test's own that the core's account may
// enter: started and waited for until it listens, stopped as its manager
// would stop it, and what it and its core leave for a test to look at.
#pragma once

#include "NetworkSpaces.h"

#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/types.h>

#include <functional>

namespace vesk::tunnel::fixture {

class ServiceUnderTest {
public:
    explicit ServiceUnderTest(NetworkSpaces& spaces) : spaces_(spaces) {}
    ServiceUnderTest(const ServiceUnderTest&) = delete;
    ServiceUnderTest& operator=(const ServiceUnderTest&) = delete;
    ~ServiceUnderTest();

    // The core's account and the copy of the fake core; empty when they
    // stand, else why they cannot here (the caller skips).
    QString prepare();

    // Starts the service (with `environment` when one is given) and waits
    // until it listens.
    void startService(const QProcessEnvironment& environment = {});
    // Ends the service as its manager would (a kept-on tunnel stays
    // closed), and waits for its core to end.
    void stopServiceInOrder();

    // The pid of the running fake core, found by its program.
    pid_t corePid() const;
    // Makes the fake core fail from the next start on (it ends the moment it
    // has read its configuration), or work again; whether that took.
    bool coreFails(bool fails);
    // The status as a new connection is told it; empty when none answers.
    QJsonObject status();
    // What the core wrote of what it was handed, by name.
    QByteArray receivedText(const QString& name) const;
    // Makes nft fail, or work again, for the running service alone (in its
    // own mount namespace), as a broken or removed nftables would.
    bool nftInServiceWorks(bool works);
    // Runs `change` in a child that entered the running service's own mount
    // namespace, so that only the service sees what it mounts; whether it
    // ran there and said it did its work.
    bool inServiceMounts(const std::function<bool()>& change);

    uid_t coreUid_ = 0;
    gid_t coreGid_ = 0;
    QTemporaryDir root_;
    QString core_;
    QString received_;
    QString socket_;
    QString state_;
    QProcess service_;
    // How the service's output reaches the test: its log on the test's own
    // unless a test reads it.
    QProcess::ProcessChannelMode serviceChannels_ = QProcess::ForwardedErrorChannel;

private:
    NetworkSpaces& spaces_;
};

}  // namespace vesk::tunnel::fixture
