// The tunnel service run for real in a network namespace of its own, with
// the fake core, beside a LAN in a second namespace at the far end of a veth
// pair: the ground the tests of the networks a user joins stand on.
#pragma once

#include "RunningProgram.h"
#include "TestSupport.h"
#include "Wait.h"

#include "CoreAccount.h"
#include "KillSwitch.h"
#include "PolicyRoutes.h"
#include "core/ForeignConfig.h"
#include "links/ShareKey.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

namespace vesk::tunnel::namespaced {

using namespace Qt::StringLiterals;

// Another local account, with no name and no privilege.
constexpr uid_t otherUser = 12345;

// The settings connectKeptOn saves before it starts the tunnel; on-demand is enabled with a single
// connect rule.
inline QJsonObject keptOnSettings() {
    return {{u"tunnelProvider"_s, true},
            {u"providerBundleIdentifier"_s, u"app.quelt.mac.tunnel"_s},
            {u"serverAddress"_s, u"Vesk"_s},
            {u"disconnectOnSleep"_s, false},
            {u"localizedDescription"_s, u"Vesk"_s},
            {u"enabled"_s, true},
            {u"onDemandEnabled"_s, true},
            {u"onDemandRules"_s, QJsonArray{u"connect"_s}}};
}

// Builds one configuration from two servers. Both parse results are dereferenced unchecked, so the
// links must stay ones that ShareKey can read.
inline QString startConfig() {
    return quelt::ForeignConfig::build(
        {*quelt::ShareKey::fromParsing(
             u"vless://0f1e2d3c-aaaa-bbbb-cccc-5e6f7a8b9c0d@one.example:443?security=tls#One"_s),
         *quelt::ShareKey::fromParsing(u"trojan://second-secret@two.example:443#Two"_s)});
}

// One connection to the service, as the application holds it.
class ServiceClient {
public:
    // False if nothing accepts the connection within two seconds.
    bool open(const QString& path) {
        socket_.connectToServer(path);
        return socket_.waitForConnected(2000);
    }

    // Sends one request as one line: compact JSON holds no raw line break, so the added one marks
    // its end. The first line without an "event" key is taken as the reply, so only one request
    // may be open at a time. Events that come before it are queued in events_ for statusUntil
    // rather than lost. An empty object means the connection closed or no line came in time.
    QJsonObject request(const QJsonObject& request) {
        socket_.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        socket_.flush();
        for (;;) {
            // The 15 seconds start afresh for each line, so a stream of events prolongs the wait.
            const std::optional<QJsonObject> line = next(15000);
            if (!line) return {};
            if (!line->contains(u"event")) return *line;
            events_.append(*line);
        }
    }

    // Reads status events until `status` arrives; the last status seen.
    int statusUntil(int status, int timeoutMs = 20000) {
        // One deadline covers the whole wait, however many events pass. 0 comes back if no event
        // arrived at all.
        QElapsedTimer clock;
        clock.start();
        int last = 0;
        while (last != status && clock.elapsed() < timeoutMs) {
            std::optional<QJsonObject> event;
            // Events that request set aside are older than anything still in the socket, so they
            // go first.
            if (!events_.isEmpty())
                event = events_.takeFirst();
            else
                event = next(int(timeoutMs - clock.elapsed()));
            if (!event) break;
            last = event->value(u"status").toInt();
        }
        return last;
    }

private:
    // Gives the next whole line as an object, or nullopt on timeout or a closed connection. A line
    // that is not a JSON object comes back as an empty one, which request would take for a reply.
    std::optional<QJsonObject> next(int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        // A complete line already received is handed out before the connection's state is looked
        // at, so a last message survives the service closing.
        while (!socket_.canReadLine()) {
            if (clock.elapsed() > timeoutMs || socket_.state() != QLocalSocket::ConnectedState)
                return std::nullopt;
            socket_.waitForReadyRead(100);
        }
        return QJsonDocument::fromJson(socket_.readLine()).object();
    }

    QLocalSocket socket_;
    QList<QJsonObject> events_;
};

// Call setUp first: it makes both namespaces and fills in the paths and the account that the other
// methods use. Then addLink joins the LAN, startService runs the service, and a ServiceClient
// drives it over socket_. Methods with ASSERT checks return void, as GoogleTest requires, and a
// failed check leaves only that method, so the calling test goes on unless it looks for the
// failure itself.
class NamespacedService {
public:
    const RoutePlan plan = PolicyRoutes::standardPlan();

    // Empty when the namespaces and the service stand; else why they cannot
    // here (the caller skips).
    QString setUp() {
        // What can be checked without changing the system comes first, so a skip for want of root,
        // ip or nft leaves nothing behind.
        if (::geteuid() != 0) return u"needs root: the service runs in a network namespace"_s;
        ip_ = PolicyRoutes::ipProgram();
        if (ip_.isEmpty()) return u"no ip program (iproute2)"_s;
        nft_ = KillSwitch::nftProgram();
        if (nft_.isEmpty()) return u"no nft program (nftables)"_s;
        static int counter = 0;
        // The process id and the counter keep names apart between test programs running side by
        // side and between instances within one.
        ns_ = u"vesk-n%1-%2"_s.arg(::getpid()).arg(++counter);
        if (!run({u"netns"_s, u"add"_s, ns_})) return u"cannot make a network namespace here"_s;
        // Set only once the namespace exists, so that the destructor also cleans up after a setUp
        // that stopped halfway, and deletes nothing it did not make.
        made_ = true;
        lanNs_ = ns_ + u"-lan"_s;
        if (!run({u"netns"_s, u"add"_s, lanNs_})) return u"cannot make a second namespace"_s;
        lanMade_ = true;
        inside({u"link"_s, u"set"_s, u"lo"_s, u"up"_s});
        lan({u"link"_s, u"set"_s, u"lo"_s, u"up"_s});

        const std::expected<CoreUser, QString> account =
            CoreAccount::ensure(CoreAccount::standardName());
        if (!account) return u"no core account: "_s + account.error();
        coreUid_ = account->uid;
        // QTemporaryDir opens its folder to its owner alone. The mode is widened to 0755 right
        // after, as the core's account must be able to reach the program inside.
        if (!root_.isValid()) return u"no temporary folder"_s;
        ::chmod(QFile::encodeName(root_.path()).constData(), 0755);
        const QString coreFolder = root_.filePath(u"core"_s);
        QDir().mkpath(coreFolder);
        core_ = coreFolder + u"/xray"_s;
        // Each instance gets its own copy of the fake core, and corePid looks for a process by
        // that path.
        if (!QFile::copy(QStringLiteral(VESK_FAKE_CORE), core_)) return u"no fake core"_s;
        ::chmod(QFile::encodeName(core_).constData(), 0755);
        // The folders above belong to root and are closed to writing by others, so the core's
        // account is given this one to write in.
        const QString received = core_ + u".received"_s;
        QDir().mkpath(received);
        if (::chown(QFile::encodeName(received).constData(), account->uid, account->gid) != 0)
            return u"cannot give the core its folder"_s;
        // Only the paths are settled here; neither the socket's folder nor the state folder is
        // made.
        socket_ = root_.filePath(u"run/tunnel.sock"_s);
        state_ = root_.filePath(u"state"_s);
        return {};
    }

    // Processes end before their namespaces are deleted: deleting removes just the name, and a
    // namespace lives on as long as a process is in it. The members go after this body, so the
    // temporary folder is still there while the processes are being killed.
    ~NamespacedService() {
        for (QProcess* process : {&service_, &answerer_, &dhcpClient_, &dhcpServer_}) {
            if (process->state() == QProcess::NotRunning) continue;
            process->kill();
            process->waitForFinished(5000);
        }
        if (made_) run({u"netns"_s, u"del"_s, ns_});
        if (lanMade_) run({u"netns"_s, u"del"_s, lanNs_});
    }

    // True only if ip ended by itself with code 0 within ten seconds. The output is filled in even
    // when the code is not 0, but left untouched on a timeout or a failed start.
    bool run(const QStringList& arguments, QByteArray* output = nullptr) {
        QProcess process;
        process.start(ip_, arguments);
        if (!process.waitForFinished(10000)) return false;
        if (output) *output = process.readAllStandardOutput();
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    // `ip -n` acts in the named namespace directly, which suits ip's own commands; other programs
    // need `netns exec`, as in nft below.
    bool inside(QStringList arguments, QByteArray* output = nullptr) {
        return run(QStringList{u"-n"_s, ns_} + arguments, output);
    }
    bool lan(const QStringList& arguments) { return run(QStringList{u"-n"_s, lanNs_} + arguments); }
    // Drops the exit status, so a failed command and one with nothing to show both give empty
    // bytes.
    QByteArray shown(const QStringList& arguments) {
        QByteArray output;
        inside(arguments, &output);
        return output;
    }
    QByteArray defaultRoutes() { return shown({u"-4"_s, u"route"_s, u"show"_s, u"default"_s}); }
    // Judged by the output: nft lists a table on standard output, but reports a missing one on
    // standard error, which run does not pass on.
    bool tableStands() {
        QByteArray output;
        run({u"netns"_s, u"exec"_s, ns_, nft_, u"list"_s, u"table"_s, KillSwitch::family(),
             KillSwitch::tableName()},
            &output);
        return !output.isEmpty();
    }
    bool nft(const QStringList& arguments) {
        return run(QStringList{u"netns"_s, u"exec"_s, ns_, nft_} + arguments);
    }

    // The veth pair: "lan0" in the service's namespace, "lan0peer" in the
    // LAN's, both up.
    bool addLink() {
        // The peer is created straight in the LAN's namespace. Both ends must be up before either
        // has a carrier, and no address is set here.
        return inside({u"link"_s, u"add"_s, u"lan0"_s, u"type"_s, u"veth"_s, u"peer"_s, u"name"_s,
                       u"lan0peer"_s, u"netns"_s, lanNs_}) &&
               lan({u"link"_s, u"set"_s, u"lan0peer"_s, u"up"_s}) &&
               inside({u"link"_s, u"set"_s, u"lan0"_s, u"up"_s});
    }
    // Answers TCP and UDP on each address and port, in the LAN's namespace.
    bool answerOnTheLan(const QStringList& addressesAndPorts) {
        // The answerer keeps running until the destructor kills it. Since there is one process
        // object, name all addresses and ports in a single call.
        answerer_.start(ip_, QStringList{u"netns"_s, u"exec"_s, lanNs_,
                                         QStringLiteral(VESK_FAKE_CORE), u"--answer"_s} +
                                 addressesAndPorts);
        // Returns once the program prints "ready", so a probe sent afterwards does not race its
        // start. Other lines before that are read and passed over.
        return quelt::test::waitFor([this] {
            answerer_.waitForReadyRead(100);
            return answerer_.canReadLine() && answerer_.readLine().startsWith("ready");
        });
    }

    void startService(const QProcessEnvironment& environment = {}) {
        // A socket file left by an earlier run goes first, so that the wait below is for the one
        // the new run makes.
        QFile::remove(socket_);
        service_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // An empty environment changes nothing: the service inherits the test's own, or keeps the
        // one given to an earlier startService call.
        if (!environment.isEmpty()) service_.setProcessEnvironment(environment);
        // ip enters the namespace and runs the fake core, which is handed the service's program
        // and its arguments. Uid 0 is the one allowed because setUp insists on root, so the test's
        // own connections come from it.
        service_.start(
            ip_, {u"netns"_s, u"exec"_s, ns_, QStringLiteral(VESK_FAKE_CORE),
                  u"--open-tun-device"_s, QStringLiteral(VESK_TUNNELD), u"--socket"_s, socket_,
                  u"--state"_s, state_, u"--core"_s, core_, u"--allow-uid"_s, u"0"_s});
        // A deadline, not a pause: a loaded machine starts it late.
        ASSERT_TRUE(quelt::test::waitFor(
            [this] {
                // Only an accepted connection shows that the service listens; each probe is closed
                // again at once.
                QLocalSocket probe;
                probe.connectToServer(socket_);
                return probe.waitForConnected(200);
            },
            30000))
            << "the service did not listen";
    }
    // Ends the service as its manager would (a kept-on tunnel stays closed).
    void stopServiceInOrder() {
        // SIGTERM lets the service shut down by itself. The core's end is awaited separately, so
        // that a service started next does not find the old core still running.
        service_.terminate();
        ASSERT_TRUE(service_.waitForFinished(10000));
        ASSERT_TRUE(quelt::test::waitFor([this] { return corePid() == 0; }));
    }

    // Starts the tunnel, kept on, through `control`, with `watcher` watching.
    void connectKeptOn(ServiceClient& control, ServiceClient& watcher) {
        // The watcher subscribes before the start is sent, so that no status on the way to 3 is
        // missed. The settings are saved first, as the start is meant to run under them.
        ASSERT_TRUE(control.open(socket_) && watcher.open(socket_));
        watcher.request({{u"op"_s, u"watch"_s}});
        ASSERT_EQ(
            control.request({{u"op"_s, u"save"_s}, {u"settings"_s, keptOnSettings()}}).value(u"ok"),
            true);
        ASSERT_EQ(control
                      .request({{u"op"_s, u"start"_s},
                                {u"options"_s, QJsonObject{{u"config"_s, startConfig()},
                                                           {u"pinned"_s, QString()},
                                                           {u"games"_s, u"0"_s}}}})
                      .value(u"ok"),
                  true);
        ASSERT_EQ(watcher.statusUntil(3), 3);
    }
    // Status 3 is connected. The reply to watch already carries the present status, and a tunnel
    // that is up may send no further event, so events are awaited only if that reply says
    // something else.
    void expectConnected() {
        ServiceClient watcher;
        ASSERT_TRUE(watcher.open(socket_));
        if (watcher.request({{u"op"_s, u"watch"_s}}).value(u"status") != 3) {
            ASSERT_EQ(watcher.statusUntil(3, 30000), 3);
        }
    }
    // The reply shows that the request was accepted; the interface's disappearance shows that the
    // tunnel is down.
    void stopTunnel() {
        ServiceClient control;
        ASSERT_TRUE(control.open(socket_));
        ASSERT_EQ(control.request({{u"op"_s, u"stop"_s}}).value(u"ok"), true);
        ASSERT_TRUE(quelt::test::waitFor([this] { return !interfaceUp(); }));
    }
    // Empty if the service does not accept a connection, which a test can tell from a reply with
    // fields.
    QJsonObject status() {
        ServiceClient control;
        if (!control.open(socket_)) return {};
        return control.request({{u"op"_s, u"status"_s}});
    }
    // `ip link show` fails for a device that does not exist, so this tells whether the tunnel's
    // interface is present, not whether its link is up.
    bool interfaceUp() { return inside({u"link"_s, u"show"_s, u"dev"_s, plan.tunName}); }
    pid_t corePid() { return quelt::test::runningPid(core_); }

    // The device `ip route get` names for an unbound send to `to`,
    // "unreachable" when there is no way.
    QString wayTo(const QString& to) {
        QByteArray output;
        if (!inside({u"-4"_s, u"route"_s, u"get"_s, to}, &output)) return u"unreachable"_s;
        const QList<QByteArray> words = output.simplified().split(' ');
        if (words.value(0) == "unreachable" || words.value(0) == "prohibit")
            return u"unreachable"_s;
        const qsizetype dev = words.indexOf("dev");
        return dev < 0 ? QString::fromLatin1(output) : QString::fromLatin1(words.value(dev + 1));
    }

    struct Probe {
        uid_t uid;
        QString device;  // "-": unbound
        QString protocol;
        QString address;
        int port;
    };
    // The probes whose account, bound to its device or not, is answered;
    // all asked at once.
    QStringList reaching(const QList<Probe>& probes) {
        // All probes start before the first is waited for, so the unanswered ones time out
        // together, not one after another. The pointers are needed because a QProcess can be
        // neither copied nor moved.
        std::vector<std::unique_ptr<QProcess>> askers;
        for (const Probe& p : probes) {
            auto asker = std::make_unique<QProcess>();
            asker->setProcessChannelMode(QProcess::ForwardedChannels);
            asker->start(ip_,
                         {u"netns"_s, u"exec"_s, ns_, core_, u"--reach"_s, QString::number(p.uid),
                          p.device, p.protocol, p.address, QString::number(p.port)});
            askers.push_back(std::move(asker));
        }
        QStringList out;
        for (std::size_t i = 0; i < askers.size(); ++i) {
            const Probe& p = probes[qsizetype(i)];
            if (askers[i]->waitForFinished(15000) &&
                askers[i]->exitStatus() == QProcess::NormalExit && askers[i]->exitCode() == 0)
                out.append(p.device + u' ' + p.protocol + u' ' + p.address + u':' +
                           QString::number(p.port));
        }
        return out;
    }
    // Asks as the core's account, unbound: the sender that the table's skuid rule lets through.
    bool coreReaches(const QString& address, int port) {
        return !reaching({{coreUid_, u"-"_s, u"tcp"_s, address, port}}).isEmpty();
    }

    // Makes nft fail, or work again, for the running service alone (in its
    // own mount namespace), as a broken or removed nftables would.
    bool nftInServiceWorks(bool works) {
        // `ip netns exec` gives its command a mount namespace of its own, so what is mounted there
        // does not reach the host's nft. A forked child enters it, because setns moves the caller
        // itself and refuses a mount namespace to a process with several threads. The path is
        // built before the fork, and the child leaves by _exit, so it runs none of the test's exit
        // handlers.
        const pid_t service = pid_t(service_.processId());
        if (service <= 0) return false;
        const QByteArray space = "/proc/" + QByteArray::number(service) + "/ns/mnt";
        const pid_t child = ::fork();
        if (child == 0) {
            const int fd = ::open(space.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::setns(fd, CLONE_NEWNS) != 0) ::_exit(2);
            // Where /sbin is a link to /usr/sbin, both paths are one file and /bin/false gets
            // mounted over it twice. That is why undoing it unmounts in a loop, up to four layers,
            // until umount2 fails. Finding nothing mounted is no error.
            for (const char* program : {"/usr/sbin/nft", "/sbin/nft"}) {
                if (works) {
                    for (int round = 0; round < 4 && ::umount2(program, MNT_DETACH) == 0; ++round) {
                    }
                } else if (::access(program, F_OK) == 0 &&
                           ::mount("/bin/false", program, nullptr, MS_BIND, nullptr) != 0) {
                    ::_exit(3);
                }
            }
            ::_exit(0);
        }
        int status = 0;
        // False also when the fork failed, or when the child left with 2 (could not enter the
        // namespace) or 3 (could not mount).
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }

    // systemd-networkd's program; empty where there is none.
    static QString networkdProgram() {
        for (const QString& place :
             {u"/lib/systemd/systemd-networkd"_s, u"/usr/lib/systemd/systemd-networkd"_s})
            if (QFileInfo(place).isExecutable()) return place;
        return {};
    }
    // Runs systemd-networkd in the service's namespace (`client`) or the
    // LAN's, with the one network `text`.
    bool startNetworkd(bool client, const QByteArray& text) {
        // Client and server have a file and a process each, so both can run at once. True means
        // only that the program started; clientLinkState tells how far the client has got. Check
        // first that networkdProgram is not empty.
        const QString path = root_.filePath(client ? u"client.network"_s : u"server.network"_s);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) < 0)
            return false;
        // Closing writes out what QFile still buffers, so networkd finds the whole text when it
        // starts.
        file.close();
        QProcess& process = client ? dhcpClient_ : dhcpServer_;
        process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        process.start(ip_,
                      {u"netns"_s, u"exec"_s, client ? ns_ : lanNs_, QStringLiteral(VESK_FAKE_CORE),
                       u"--networkd"_s, networkdProgram(), path});
        return process.waitForStarted(5000);
    }
    void stopNetworkdClient() {
        // SIGKILL leaves networkd no chance to undo its settings on the way out.
        dhcpClient_.kill();
        dhcpClient_.waitForFinished(5000);
    }
    // What the client's networkd says of lan0 ("configured", "failed", …),
    // read from its own state folder.
    QByteArray clientLinkState() {
        // networkd names its state files by interface index, so lan0's index is looked up first; a
        // missing link reads as 0 and ends in an empty answer.
        const QJsonArray links =
            QJsonDocument::fromJson(shown({u"-j"_s, u"link"_s, u"show"_s, u"dev"_s, u"lan0"_s}))
                .array();
        const int index = links.at(0).toObject().value(u"ifindex").toInt();
        // Going through /proc/<pid>/root reads the folder as that process sees it, in its own
        // mount namespace, not the host's.
        QFile state(
            u"/proc/%1/root/run/systemd/netif/links/%2"_s.arg(dhcpClient_.processId()).arg(index));
        if (index <= 0 || !state.open(QIODevice::ReadOnly)) return {};
        for (const QByteArray& line : state.readAll().split('\n'))
            if (line.startsWith("ADMIN_STATE=")) return line.mid(12);
        return {};
    }

    QString ns_;
    QString lanNs_;
    QString ip_;
    QString nft_;
    uid_t coreUid_ = 0;
    // Declared before the processes and so destroyed after them: the folder outlives the programs
    // that run from it.
    QTemporaryDir root_;
    QString core_;
    QString socket_;
    QString state_;
    QProcess service_;
    QProcess answerer_;
    QProcess dhcpClient_;
    QProcess dhcpServer_;

private:
    bool made_ = false;
    bool lanMade_ = false;
};

}  // namespace vesk::tunnel::namespaced
