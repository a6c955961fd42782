// The tunnel service run for real in a network namespace of its own, with
// the fake core, and a LAN with a router and a host beyond it: a fixture for
// the tests of what the service keeps standing (its table, its rules) while
// the tunnel is up. Runs as root.
#pragma once

#include "RunningProgram.h"
#include "Wait.h"

#include "CoreAccount.h"
#include "KillSwitch.h"
#include "PolicyRoutes.h"
#include "core/ForeignConfig.h"
#include "links/ShareKey.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <expected>
#include <optional>
#include <utility>

namespace vesk::tunnel::kept {

using namespace Qt::StringLiterals;

// The LAN's router (and resolver), and a host beyond it answering on port 80.
inline const QString router = u"192.168.77.1"_s;
// From the IPv6 range reserved for documentation, so it does not belong to a real host. addLan
// gives it a /64, the same prefix the service's side gets its address from.
inline const QString router6 = u"2001:db8:77::1"_s;
inline const QString farHost = u"198.51.100.77"_s;
inline const QString farHost6 = u"2001:db8:99::77"_s;

// A descriptor closed with its holder.
class Descriptor {
public:
    // Takes ownership of `fd`. -1 stands for none, so the result of a failed open() can be passed
    // straight in and asked about with valid().
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    // Leaves -1 in `other`, whose destructor then closes nothing. Declaring the moves also rules
    // out copies, so a descriptor has one owner.
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        // Without this check, assigning a holder of 5 to itself would close 5 and then store 5
        // again, a number that is no longer its own and would be closed a second time.
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

// One connection to the service, as the application holds one.
class ServiceConnection {
public:
    bool open(const QString& path) {
        socket_.connectToServer(path);
        return socket_.waitForConnected(2000);
    }
    // Sends one line of JSON and returns the first line that is no event. Events that arrive
    // before the answer are kept for statusUntil. An empty object means that no answer came in
    // time or the connection ended.
    QJsonObject request(const QJsonObject& request) {
        socket_.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        socket_.flush();
        for (;;) {
            // The limit is for one line, not for the whole request: each event that comes in
            // starts a new 15 seconds.
            const std::optional<QJsonObject> line = next(15000);
            if (!line) return {};
            if (!line->contains(u"event")) return *line;
            events_.append(*line);
        }
    }
    // Reads status events until `status` comes; the last one seen.
    int statusUntil(int status, int timeoutMs = 30000) {
        QElapsedTimer clock;
        clock.start();
        // Stays 0 if no event arrives at all.
        int last = 0;
        while (clock.elapsed() < timeoutMs) {
            // Events set aside by request() are older than what is still in the socket, so they go
            // first. Reading from the socket gets only the time that is left.
            const std::optional<QJsonObject> event = events_.isEmpty()
                                                         ? next(int(timeoutMs - clock.elapsed()))
                                                         : std::optional(events_.takeFirst());
            if (!event) break;
            last = event->value(u"status").toInt();
            if (last == status) break;
        }
        return last;
    }

private:
    std::optional<QJsonObject> next(int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        while (!socket_.canReadLine()) {
            // A closed connection ends the wait at once. A line already buffered is still
            // returned, since the loop condition is checked before this.
            if (clock.elapsed() > timeoutMs || socket_.state() != QLocalSocket::ConnectedState)
                return std::nullopt;
            socket_.waitForReadyRead(100);
        }
        // A line that is not a JSON object becomes an empty one. It has no `event`, so request()
        // would return it as the answer.
        return QJsonDocument::fromJson(socket_.readLine()).object();
    }

    QLocalSocket socket_;
    // Oldest first: request() appends, statusUntil takes from the front.
    QList<QJsonObject> events_;
};

class NamespacedService : public ::testing::Test {
protected:
    const RoutePlan plan = PolicyRoutes::standardPlan();

    // What the machine lacks (root, ip, nft, the account) skips the test, while a step that should
    // work once those are there fails it. Either way SetUp returns early and TearDown still runs,
    // so it has to cope with a half-made fixture. The LAN comes before the service, which thus
    // starts with its routes in place.
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: the service runs in a network namespace of its own";
        ip_ = PolicyRoutes::ipProgram();
        if (ip_.isEmpty()) GTEST_SKIP() << "no ip program (iproute2)";
        nft_ = KillSwitch::nftProgram();
        if (nft_.isEmpty()) GTEST_SKIP() << "no nft program (nftables)";
        static int counter = 0;
        // The process id keeps parallel test programs apart and the counter keeps tests of one
        // program apart: process 4242 makes `vesk-k4242-1`, with `vesk-k4242-1-lan` as its LAN.
        ns_ = u"vesk-k%1-%2"_s.arg(::getpid()).arg(++counter);
        if (!run({u"netns"_s, u"add"_s, ns_})) GTEST_SKIP() << "cannot make a network namespace";
        made_ = true;
        // The loopback device of a new namespace is down until it is set up.
        ASSERT_TRUE(inside({u"link"_s, u"set"_s, u"lo"_s, u"up"_s}));
        const std::expected<CoreUser, QString> account =
            CoreAccount::ensure(CoreAccount::standardName());
        if (!account) GTEST_SKIP() << "no core account: " << account.error().toStdString();
        coreUid_ = account->uid;
        coreGid_ = account->gid;

        // QTemporaryDir creates the folder for its owner alone; the mode set next lets other
        // accounts pass through it.
        ASSERT_TRUE(root_.isValid());
        ::chmod(QFile::encodeName(root_.path()).constData(), 0755);
        const QString coreFolder = root_.filePath(u"core"_s);
        ASSERT_TRUE(QDir().mkpath(coreFolder));
        core_ = coreFolder + u"/xray"_s;
        ASSERT_TRUE(QFile::copy(QStringLiteral(VESK_FAKE_CORE), core_));
        ::chmod(QFile::encodeName(core_).constData(), 0755);
        socket_ = root_.filePath(u"run/tunnel.sock"_s);
        // A failed ASSERT inside addLan returns from addLan only. The wrapper makes SetUp stop as
        // well.
        ASSERT_NO_FATAL_FAILURE(addLan());
        service_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Nested command lines: ip enters the namespace and runs the fake core with
        // --open-tun-device, and what follows is the service's program with its own arguments. Uid
        // 0 is allowed because the test itself connects as root.
        service_.start(ip_, {u"netns"_s, u"exec"_s, ns_, QStringLiteral(VESK_FAKE_CORE),
                             u"--open-tun-device"_s, QStringLiteral(VESK_TUNNELD), u"--socket"_s,
                             socket_, u"--state"_s, root_.filePath(u"state"_s), u"--core"_s, core_,
                             u"--allow-uid"_s, u"0"_s});
        // start() returns before the service listens, so connections are tried, each on a fresh
        // socket, until one is accepted.
        ASSERT_TRUE(quelt::test::waitFor(
            [this] {
                QLocalSocket probe;
                probe.connectToServer(socket_);
                return probe.waitForConnected(200);
            },
            30000))
            << "the service did not listen";
    }

    void TearDown() override {
        // Processes are stopped before the namespaces they run in are deleted.
        for (QProcess* process : {&service_, &answerer_}) {
            if (process->state() == QProcess::NotRunning) continue;
            process->kill();
            process->waitForFinished(5000);
        }
        if (made_) run({u"netns"_s, u"del"_s, ns_});
        if (lanMade_) run({u"netns"_s, u"del"_s, lanNs_});
    }

    bool run(const QStringList& arguments, QByteArray* output = nullptr) {
        QProcess process;
        process.start(ip_, arguments);
        // False when the program did not start or is still running after ten seconds; `output` is
        // then left as it was.
        if (!process.waitForFinished(10000)) return false;
        // Filled before the exit code is looked at, so a caller can have the output of a failed
        // command too.
        if (output) *output = process.readAllStandardOutput();
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    bool inside(const QStringList& arguments, QByteArray* output = nullptr) {
        return run(QStringList{u"-n"_s, ns_} + arguments, output);
    }
    bool lan(const QStringList& arguments) { return run(QStringList{u"-n"_s, lanNs_} + arguments); }
    // Runs nft inside the namespace, as an administrator would.
    bool nft(const QStringList& arguments) {
        return run(QStringList{u"netns"_s, u"exec"_s, ns_, nft_} + arguments);
    }
    // The table as nft lists it in the namespace; empty when there is none.
    QByteArray table() {
        QByteArray output;
        // The result is ignored on purpose: nft fails when the table does not exist and prints its
        // complaint to the error channel, so the output stays empty.
        run({u"netns"_s, u"exec"_s, ns_, nft_, u"list"_s, u"table"_s, KillSwitch::family(),
             KillSwitch::tableName()},
            &output);
        return output;
    }

    // The device `ip route get` names for the destination, or "unreachable".
    QString wayTo(const QString& to, const QStringList& more = {}) {
        QByteArray output;
        // A colon marks the address as IPv6. ip exits with an error when there is no route, which
        // counts as unreachable.
        if (!inside(
                QStringList{to.contains(u':') ? u"-6"_s : u"-4"_s, u"route"_s, u"get"_s, to} + more,
                &output))
            return u"unreachable"_s;
        const QList<QByteArray> words = output.simplified().split(' ');
        if (words.value(0) == "unreachable" || words.value(0) == "prohibit")
            return u"unreachable"_s;
        const qsizetype dev = words.indexOf("dev");
        return dev < 0 ? QString::fromLatin1(output) : QString::fromLatin1(words.value(dev + 1));
    }

    // A descriptor of the test's network namespace, for a socket made in it.
    Descriptor namespaceFile() const {
        // `ip netns add` keeps a file under this path for each named namespace. If it cannot be
        // opened, the returned holder is not valid().
        return Descriptor(
            ::open(QFile::encodeName(u"/run/netns/"_s + ns_).constData(), O_RDONLY | O_CLOEXEC));
    }

    // Connects, with a watcher of the status, up to "connected".
    void connectTunnel(ServiceConnection& control, ServiceConnection& watcher) {
        ASSERT_TRUE(control.open(socket_) && watcher.open(socket_));
        // Sent before the start, so that the status changes it causes reach the watcher; events
        // ahead of the answer are queued.
        watcher.request({{u"op"_s, u"watch"_s}});
        const QList<quelt::ShareKey> keys{
            *quelt::ShareKey::fromParsing(u"vless://0f1e2d3c-aaaa-bbbb-cccc-5e6f7a8b9c0d"
                                          u"@one.example:443?security=tls&sni=one.example#One"_s),
            *quelt::ShareKey::fromParsing(u"trojan://second-secret@two.example:443#Two"_s)};
        const QJsonObject started = control.request(
            {{u"op"_s, u"start"_s},
             {u"options"_s, QJsonObject{{u"config"_s, quelt::ForeignConfig::build(keys)},
                                        {u"pinned"_s, QString()},
                                        {u"games"_s, u"0"_s}}}});
        // After a timeout `started` is empty, and its missing `ok` does not equal true either.
        ASSERT_EQ(started.value(u"ok"), true) << QJsonDocument(started).toJson().toStdString();
        ASSERT_EQ(watcher.statusUntil(3), 3);
    }

    QString ip_;
    QString nft_;
    QString ns_;
    QString lanNs_;
    QString socket_;
    QString core_;
    uid_t coreUid_ = 0;
    gid_t coreGid_ = 0;
    // Declared before service_, so it is destroyed after it: the folder outlives the process that
    // uses it.
    QTemporaryDir root_;
    QProcess service_;

private:
    // A LAN in a namespace of its own on the far end of a veth pair: its
    // router is the default gateway, with a host beyond it.
    void addLan() {
        lanNs_ = ns_ + u"-lan"_s;
        ASSERT_TRUE(run({u"netns"_s, u"add"_s, lanNs_}));
        lanMade_ = true;
        // Both ends are made in one step, with the peer placed directly in the LAN's namespace.
        ASSERT_TRUE(inside({u"link"_s, u"add"_s, u"lan0"_s, u"type"_s, u"veth"_s, u"peer"_s,
                            u"name"_s, u"lan0peer"_s, u"netns"_s, lanNs_}));
        ASSERT_TRUE(lan({u"link"_s, u"set"_s, u"lo"_s, u"up"_s}));
        ASSERT_TRUE(lan({u"link"_s, u"set"_s, u"lan0peer"_s, u"up"_s}));
        ASSERT_TRUE(lan({u"addr"_s, u"add"_s, router + u"/24"_s, u"dev"_s, u"lan0peer"_s}));
        // `nodad` skips duplicate address detection, during which the address could not be used
        // yet.
        ASSERT_TRUE(lan({u"-6"_s, u"addr"_s, u"add"_s, router6 + u"/64"_s, u"dev"_s, u"lan0peer"_s,
                         u"nodad"_s}));
        // The far host is only an additional address on the router's loopback device, so the LAN's
        // namespace answers for it itself and needs no forwarding.
        ASSERT_TRUE(lan({u"addr"_s, u"add"_s, farHost + u"/32"_s, u"dev"_s, u"lo"_s}));
        ASSERT_TRUE(lan({u"-6"_s, u"addr"_s, u"add"_s, farHost6 + u"/128"_s, u"dev"_s, u"lo"_s}));
        ASSERT_TRUE(inside({u"link"_s, u"set"_s, u"lan0"_s, u"up"_s}));
        ASSERT_TRUE(inside({u"addr"_s, u"add"_s, u"192.168.77.5/24"_s, u"dev"_s, u"lan0"_s}));
        ASSERT_TRUE(inside({u"-6"_s, u"addr"_s, u"add"_s, u"2001:db8:77::5/64"_s, u"dev"_s,
                            u"lan0"_s, u"nodad"_s}));
        // The gateway has to be on a connected network when the route is added, so this comes
        // after the device is up and has its address.
        ASSERT_TRUE(inside({u"route"_s, u"add"_s, u"default"_s, u"via"_s, router}));
        ASSERT_TRUE(inside({u"-6"_s, u"route"_s, u"add"_s, u"default"_s, u"via"_s, router6}));
        answerer_.start(ip_, {u"netns"_s, u"exec"_s, lanNs_, QStringLiteral(VESK_FAKE_CORE),
                              u"--answer"_s, farHost, u"80"_s, farHost6, u"80"_s});
        // Waits for the answerer's own word that it is ready, so that a first connection from a
        // test does not come too early.
        ASSERT_TRUE(quelt::test::waitFor([this] {
            answerer_.waitForReadyRead(100);
            return answerer_.canReadLine() && answerer_.readLine().startsWith("ready");
        }));
    }

    // Set once the namespace exists, so TearDown deletes only what this fixture made; lanMade_
    // does the same for the LAN.
    bool made_ = false;
    bool lanMade_ = false;
    QProcess answerer_;
};

}  // namespace vesk::tunnel::kept
