// The tunnel service run for real: in a network namespace of its own, with
// the fake core, spoken to over its socket like the application speaks to it.
// The fixture every test of the service shares: the service started, a
// client of its socket, the LANs and probes the tests use, and what they
// look at.
#pragma once

#include "RunningProgram.h"
#include "TestSupport.h"
#include "Wait.h"

#include "CoreAccount.h"
#include "KillSwitch.h"
#include "PolicyRoutes.h"
#include "ProjectConfigurations.h"
#include "ServiceInstall.h"
#include "core/ForeignConfig.h"
#include "links/ShareKey.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

namespace vesk::tunnel::servicetest {

using namespace Qt::StringLiterals;
using quelt::test::waitFor;

constexpr uid_t nobody = 65534;
const RoutePlan plan = PolicyRoutes::standardPlan();

// A public address, a LAN resolver, a carrier-grade NAT resolver, a public
// IPv6 address, and the LAN the namespace is given.
const QString publicAddress = u"1.1.1.1"_s;
const QString lanResolver = u"192.168.77.1"_s;
const QString carrierResolver = u"100.64.0.1"_s;
const QString publicAddress6 = u"2606:4700:4700::1111"_s;
const QString lanHost = u"192.168.77.20"_s;
// The LAN's router and resolver over IPv6, and a host beyond the router.
const QString lanResolver6 = u"2001:db8:77::1"_s;
const QString beyond = u"198.51.100.77"_s;
const QString beyond6 = u"2001:db8:99::77"_s;
// Another local account, with no name and no privilege.
constexpr uid_t otherAccount = 12345;

const QJsonObject keepOnSettings{{u"tunnelProvider"_s, true},
                                 {u"providerBundleIdentifier"_s, u"app.quelt.mac.tunnel"_s},
                                 {u"serverAddress"_s, u"Vesk"_s},
                                 {u"disconnectOnSleep"_s, false},
                                 {u"localizedDescription"_s, u"Vesk"_s},
                                 {u"enabled"_s, true},
                                 {u"onDemandEnabled"_s, true},
                                 {u"onDemandRules"_s, QJsonArray{u"connect"_s}}};

inline QString tableText() {
    return QString::number(plan.table);
}

// One connection to the service.
class Client {
public:
    bool open(const QString& path) {
        socket_.connectToServer(path);
        return socket_.waitForConnected(2000);
    }

    QJsonObject request(const QJsonObject& request) {
        socket_.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        socket_.flush();
        for (;;) {
            const std::optional<QJsonObject> line = next(15000);
            if (!line) return {};
            if (!line->contains(u"event")) return *line;
            events_.append(*line);
        }
    }

    // Reads status events until `status` arrives; the statuses seen, in order.
    QList<int> statusesUntil(int status, int timeoutMs = 20000) {
        QList<int> seen;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            std::optional<QJsonObject> event;
            if (!events_.isEmpty())
                event = events_.takeFirst();
            else
                event = next(int(timeoutMs - clock.elapsed()));
            if (!event) break;
            seen.append(event->value(u"status").toInt());
            if (seen.last() == status) break;
        }
        return seen;
    }

    // The next event, when one comes within `timeoutMs`.
    std::optional<QJsonObject> event(int timeoutMs) {
        if (!events_.isEmpty()) return events_.takeFirst();
        return next(timeoutMs);
    }

private:
    std::optional<QJsonObject> next(int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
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

inline QList<quelt::ShareKey> twoKeys();

class TunnelServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: the service runs in a network namespace of its own";
        ip_ = PolicyRoutes::ipProgram();
        if (ip_.isEmpty()) GTEST_SKIP() << "no ip program (iproute2)";
        nft_ = KillSwitch::nftProgram();
        if (nft_.isEmpty()) GTEST_SKIP() << "no nft program (nftables)";
        static int counter = 0;
        ns_ = u"vesk-t%1-%2"_s.arg(::getpid()).arg(++counter);
        if (!run({u"netns"_s, u"add"_s, ns_}))
            GTEST_SKIP() << "cannot make a network namespace here";
        made_ = true;
        ASSERT_TRUE(inside({u"link"_s, u"set"_s, u"lo"_s, u"up"_s}));

        const std::expected<CoreUser, QString> account =
            CoreAccount::ensure(CoreAccount::standardName());
        if (!account) GTEST_SKIP() << "no core account: " << account.error().toStdString();
        coreUid_ = account->uid;

        ASSERT_TRUE(root_.isValid());
        ::chmod(QFile::encodeName(root_.path()).constData(), 0755);
        const QString coreFolder = root_.filePath(u"core"_s);
        ASSERT_TRUE(QDir().mkpath(coreFolder));
        core_ = coreFolder + u"/xray"_s;
        ASSERT_TRUE(QFile::copy(QStringLiteral(VESK_FAKE_CORE), core_));
        ::chmod(QFile::encodeName(core_).constData(), 0755);
        received_ = core_ + u".received"_s;
        ASSERT_TRUE(QDir().mkpath(received_));
        ASSERT_EQ(::chown(QFile::encodeName(received_).constData(), account->uid, account->gid), 0);
        ::chmod(QFile::encodeName(received_).constData(), 0700);
        socket_ = root_.filePath(u"run/tunnel.sock"_s);
        state_ = root_.filePath(u"state"_s);
        startService();
    }

    void TearDown() override {
        if (service_.state() != QProcess::NotRunning) {
            service_.kill();
            service_.waitForFinished(5000);
        }
        for (QProcess* helper : {&answerer_, &dhcpClient_, &dhcpServer_}) {
            if (helper->state() == QProcess::NotRunning) continue;
            helper->kill();
            helper->waitForFinished(5000);
        }
        if (made_) run({u"netns"_s, u"del"_s, ns_});
        if (lanMade_) run({u"netns"_s, u"del"_s, lanNs_});
    }

    bool run(const QStringList& arguments, QByteArray* output = nullptr) {
        QProcess process;
        process.start(ip_, arguments);
        if (!process.waitForFinished(10000)) return false;
        if (output) *output = process.readAllStandardOutput();
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    bool inside(QStringList arguments, QByteArray* output = nullptr) {
        arguments.prepend(ns_);
        arguments.prepend(u"-n"_s);
        return run(arguments, output);
    }
    QByteArray shown(const QStringList& arguments) {
        QByteArray output;
        inside(arguments, &output);
        return output;
    }

    // Sends one datagram to `to` from inside the namespace, as any program
    // of the system would.
    bool sendFromInside(const QString& to) {
        QProcess sender;
        sender.start(ip_,
                     {u"netns"_s, u"exec"_s, ns_, QStringLiteral(VESK_FAKE_CORE), u"--send"_s, to});
        return sender.waitForFinished(10000) && sender.exitCode() == 0;
    }
    QByteArray receivedText(const QString& name) {
        QFile file(received_ + u'/' + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The firewall's table in the namespace, as nft lists it; empty when
    // there is none.
    QByteArray table() {
        QByteArray output;
        run({u"netns"_s, u"exec"_s, ns_, nft_, u"list"_s, u"table"_s, KillSwitch::family(),
             KillSwitch::tableName()},
            &output);
        return output;
    }
    bool tableLeft() { return !table().isEmpty(); }

    void startService() {
        QFile::remove(socket_);
        service_.setProcessChannelMode(serviceChannels_);
        service_.start(
            ip_, {u"netns"_s, u"exec"_s, ns_, QStringLiteral(VESK_FAKE_CORE),
                  u"--open-tun-device"_s, QStringLiteral(VESK_TUNNELD), u"--socket"_s, socket_,
                  u"--state"_s, state_, u"--core"_s, core_, u"--allow-uid"_s, u"0"_s});
        // A deadline, not a pause: with the sanitizers and a loaded machine
        // the service takes its time to start.
        const bool listening = waitFor(
            [this] {
                QLocalSocket probe;
                probe.connectToServer(socket_);
                return probe.waitForConnected(200);
            },
            30000);
        ASSERT_TRUE(listening) << "the service did not listen";
    }

    bool interfaceUp() { return inside({u"link"_s, u"show"_s, u"dev"_s, plan.tunName}); }
    bool ourRulesLeft() {
        for (const QString& family : {u"-4"_s, u"-6"_s}) {
            const QByteArray rules = shown({family, u"rule"_s, u"show"_s});
            for (int offset = 0; offset < 6; ++offset)
                if (rules.contains(QByteArray::number(plan.priority + offset) + ":")) return true;
        }
        return false;
    }
    bool ourRoutesLeft() {
        for (const QString& family : {u"-4"_s, u"-6"_s})
            if (!shown({family, u"route"_s, u"show"_s, u"table"_s, tableText()})
                     .trimmed()
                     .isEmpty())
                return true;
        return false;
    }

    // A LAN on a veth pair: an address, a gateway, a default route, and the
    // classless routes a DHCP server may add (IPv4 and IPv6).
    void addLan() {
        ASSERT_TRUE(inside({u"link"_s, u"add"_s, u"lan0"_s, u"type"_s, u"veth"_s, u"peer"_s,
                            u"name"_s, u"lan0peer"_s}));
        ASSERT_TRUE(inside({u"link"_s, u"set"_s, u"lan0peer"_s, u"up"_s}));
        ASSERT_TRUE(inside({u"link"_s, u"set"_s, u"lan0"_s, u"up"_s}));
        ASSERT_TRUE(inside({u"addr"_s, u"add"_s, u"192.168.77.5/24"_s, u"dev"_s, u"lan0"_s}));
        ASSERT_TRUE(inside({u"-6"_s, u"addr"_s, u"add"_s, u"2001:db8:77::5/64"_s, u"dev"_s,
                            u"lan0"_s, u"nodad"_s}));
        for (const QString& to : {u"default"_s, u"0.0.0.0/1"_s, u"128.0.0.0/1"_s})
            ASSERT_TRUE(inside({u"route"_s, u"add"_s, to, u"via"_s, lanResolver}));
        for (const QString& to : {u"default"_s, u"::/1"_s, u"8000::/1"_s})
            ASSERT_TRUE(inside({u"-6"_s, u"route"_s, u"add"_s, to, u"via"_s, u"2001:db8:77::1"_s}));
    }
    // A LAN in a namespace of its own on the far end of a veth pair: its
    // router 192.168.77.1 and 2001:db8:77::1, the gateway of the test's
    // namespace and a resolver on port 53, with a host beyond it
    // (198.51.100.77 and 2001:db8:99::77) that answers on port 80.
    void addLanWithAHostBeyond() {
        lanNs_ = ns_ + u"-lan"_s;
        ASSERT_TRUE(run({u"netns"_s, u"add"_s, lanNs_}));
        lanMade_ = true;
        ASSERT_TRUE(inside({u"link"_s, u"add"_s, u"lan0"_s, u"type"_s, u"veth"_s, u"peer"_s,
                            u"name"_s, u"lan0peer"_s, u"netns"_s, lanNs_}));
        ASSERT_TRUE(lan({u"link"_s, u"set"_s, u"lo"_s, u"up"_s}));
        ASSERT_TRUE(lan({u"link"_s, u"set"_s, u"lan0peer"_s, u"up"_s}));
        ASSERT_TRUE(lan({u"addr"_s, u"add"_s, u"192.168.77.1/24"_s, u"dev"_s, u"lan0peer"_s}));
        ASSERT_TRUE(lan({u"-6"_s, u"addr"_s, u"add"_s, u"2001:db8:77::1/64"_s, u"dev"_s,
                         u"lan0peer"_s, u"nodad"_s}));
        ASSERT_TRUE(lan({u"addr"_s, u"add"_s, beyond + u"/32"_s, u"dev"_s, u"lo"_s}));
        ASSERT_TRUE(lan({u"-6"_s, u"addr"_s, u"add"_s, beyond6 + u"/128"_s, u"dev"_s, u"lo"_s}));
        ASSERT_TRUE(inside({u"link"_s, u"set"_s, u"lan0"_s, u"up"_s}));
        ASSERT_TRUE(inside({u"addr"_s, u"add"_s, u"192.168.77.5/24"_s, u"dev"_s, u"lan0"_s}));
        ASSERT_TRUE(inside({u"-6"_s, u"addr"_s, u"add"_s, u"2001:db8:77::5/64"_s, u"dev"_s,
                            u"lan0"_s, u"nodad"_s}));
        ASSERT_TRUE(inside({u"route"_s, u"add"_s, u"default"_s, u"via"_s, lanResolver}));
        ASSERT_TRUE(inside({u"-6"_s, u"route"_s, u"add"_s, u"default"_s, u"via"_s, lanResolver6}));
        answerer_.start(ip_, {u"netns"_s, u"exec"_s, lanNs_, QStringLiteral(VESK_FAKE_CORE),
                              u"--answer"_s, lanResolver, u"53"_s, lanResolver, u"80"_s,
                              lanResolver6, u"53"_s, beyond, u"80"_s, beyond6, u"80"_s});
        ASSERT_TRUE(waitFor([this] {
            answerer_.waitForReadyRead(100);
            return answerer_.canReadLine() && answerer_.readLine().startsWith("ready");
        }));
    }
    // Whether the account `uid`, its socket bound to `device` (none for
    // "-"), is answered by `address` at `port`.
    // With `via`, each packet names its way through it first (a
    // segment-routing header).
    bool reaches(uid_t uid, const QString& device, const QString& protocol, const QString& address,
                 int port, const QString& via = {}) {
        QProcess asker;
        asker.setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList arguments{
            u"netns"_s,           u"exec"_s, ns_,      core_,   u"--reach"_s,
            QString::number(uid), device,    protocol, address, QString::number(port)};
        if (!via.isEmpty()) arguments.append(via);
        asker.start(ip_, arguments);
        return asker.waitForFinished(15000) && asker.exitStatus() == QProcess::NormalExit &&
               asker.exitCode() == 0;
    }

    // What `reaches` answers for each probe, all asked at once: a probe
    // that is not answered takes its two seconds only once.
    struct Probe {
        uid_t uid;
        QString device;
        QString protocol;
        QString address;
        int port;
    };
    QList<bool> reachEach(const QList<Probe>& probes) {
        std::vector<std::unique_ptr<QProcess>> askers;
        for (const Probe& p : probes) {
            auto asker = std::make_unique<QProcess>();
            asker->setProcessChannelMode(QProcess::ForwardedChannels);
            asker->start(ip_,
                         {u"netns"_s, u"exec"_s, ns_, core_, u"--reach"_s, QString::number(p.uid),
                          p.device, p.protocol, p.address, QString::number(p.port)});
            askers.push_back(std::move(asker));
        }
        QList<bool> out;
        for (const auto& asker : askers)
            out.append(asker->waitForFinished(15000) &&
                       asker->exitStatus() == QProcess::NormalExit && asker->exitCode() == 0);
        return out;
    }
    // Another account's sockets, bound to the LAN or not when `bound`,
    // that reach the LAN's resolver or the host beyond it; empty when none.
    QStringList othersReaching(bool bound) {
        QList<Probe> probes{{otherAccount, u"-"_s, u"udp"_s, lanResolver, 53},
                            {otherAccount, u"-"_s, u"tcp"_s, beyond, 80},
                            {otherAccount, u"-"_s, u"tcp"_s, beyond6, 80}};
        if (bound)
            probes += QList<Probe>{{otherAccount, u"lan0"_s, u"udp"_s, lanResolver, 53},
                                   {otherAccount, u"lan0"_s, u"tcp"_s, lanResolver, 53},
                                   {otherAccount, u"lan0"_s, u"tcp"_s, beyond, 80},
                                   {otherAccount, u"lan0"_s, u"tcp"_s, beyond6, 80}};
        const QList<bool> reached = reachEach(probes);
        QStringList out;
        for (qsizetype i = 0; i < probes.size(); ++i)
            if (reached.value(i))
                out.append(probes[i].device + u' ' + probes[i].protocol + u' ' + probes[i].address +
                           u':' + QString::number(probes[i].port));
        return out;
    }

    // Makes nft fail, or work again, for the running service alone (in its
    // own mount namespace), as a broken or removed nftables would.
    bool nftInServiceWorks(bool works) {
        const pid_t service = pid_t(service_.processId());
        if (service <= 0) return false;
        const QByteArray space = "/proc/" + QByteArray::number(service) + "/ns/mnt";
        const pid_t child = ::fork();
        if (child == 0) {
            const int fd = ::open(space.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::setns(fd, CLONE_NEWNS) != 0) ::_exit(2);
            for (const char* nft : {"/usr/sbin/nft", "/sbin/nft"}) {
                if (works) {
                    for (int round = 0; round < 4 && ::umount2(nft, MNT_DETACH) == 0; ++round) {
                    }
                } else if (::access(nft, F_OK) == 0 &&
                           ::mount("/bin/false", nft, nullptr, MS_BIND, nullptr) != 0) {
                    ::_exit(3);
                }
            }
            ::_exit(0);
        }
        int status = 0;
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }

    bool lan(QStringList arguments) {
        arguments.prepend(lanNs_);
        arguments.prepend(u"-n"_s);
        return run(arguments);
    }
    QByteArray lanShown(QStringList arguments) {
        arguments.prepend(lanNs_);
        arguments.prepend(u"-n"_s);
        QByteArray output;
        run(arguments, &output);
        return output;
    }
    // Runs nft inside the namespace, as an administrator would.
    bool nft(const QStringList& arguments) {
        return run(QStringList{u"netns"_s, u"exec"_s, ns_, nft_} + arguments);
    }

    // The device `ip route get` names for the destination, "unreachable"
    // when there is no way, or what else ip said.
    QString wayTo(const QString& to, const QStringList& more = {}) {
        QStringList arguments{to.contains(u':') ? u"-6"_s : u"-4"_s, u"route"_s, u"get"_s, to};
        arguments += more;
        QByteArray output;
        if (!inside(arguments, &output)) return u"unreachable"_s;
        const QList<QByteArray> words = output.simplified().split(' ');
        if (words.value(0) == "unreachable" || words.value(0) == "prohibit")
            return u"unreachable"_s;
        const qsizetype dev = words.indexOf("dev");
        return dev < 0 ? QString::fromLatin1(output) : QString::fromLatin1(words.value(dev + 1));
    }
    QString nameWayTo(const QString& to) {
        return wayTo(to, {u"ipproto"_s, u"udp"_s, u"dport"_s, u"53"_s});
    }
    bool keepOn(Client& control) {
        return control.request({{u"op"_s, u"save"_s}, {u"settings"_s, keepOnSettings}})
                   .value(u"ok") == true;
    }

    // Connects through `control` with `watcher` watching, kept on when asked.
    void connectTunnel(Client& control, Client& watcher, bool keptOn = false) {
        ASSERT_TRUE(control.open(socket_) && watcher.open(socket_));
        watcher.request({{u"op"_s, u"watch"_s}});
        if (keptOn) {
            ASSERT_TRUE(keepOn(control));
        }
        ASSERT_EQ(
            control.request(startRequest(quelt::ForeignConfig::build(twoKeys()))).value(u"ok"),
            true);
        ASSERT_EQ(watcher.statusesUntil(3), (QList<int>{2, 3}));
    }
    // The tunnel comes up, or is up, as a watcher sees it.
    void expectConnected() {
        Client watcher;
        ASSERT_TRUE(watcher.open(socket_));
        if (watcher.request({{u"op"_s, u"watch"_s}}).value(u"status") != 3) {
            const QList<int> seen = watcher.statusesUntil(3);
            EXPECT_EQ(seen.isEmpty() ? 0 : seen.last(), 3);
        }
    }
    // A kept-on tunnel whose service stopped in order, as at a shutdown.
    void leaveAKeptOnTunnel() {
        {
            Client control;
            Client watcher;
            ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher, true));
        }
        service_.terminate();
        ASSERT_TRUE(service_.waitForFinished(5000));
        ASSERT_TRUE(waitFor([this] { return corePid() == 0; }));
    }

    // The pid of the running fake core, found by its program.
    pid_t corePid() { return quelt::test::runningPid(core_); }

    QJsonObject startRequest(const QString& config, const QString& pinned = {}) {
        return {{u"op"_s, u"start"_s},
                {u"options"_s,
                 QJsonObject{{u"config"_s, config}, {u"pinned"_s, pinned}, {u"games"_s, u"0"_s}}}};
    }

    QString ip_;
    QString nft_;
    QString ns_;
    QString lanNs_;
    bool lanMade_ = false;
    QProcess answerer_;
    // systemd-networkd as the test's DHCP client and the LAN's DHCP server.
    QProcess dhcpClient_;
    QProcess dhcpServer_;
    uid_t coreUid_ = 0;
    bool made_ = false;
    QTemporaryDir root_;
    QString core_;
    QString received_;
    QString socket_;
    QString state_;
    QProcess service_;
    // How the service's output reaches the test: its log on the test's
    // own unless a test reads it.
    QProcess::ProcessChannelMode serviceChannels_ = QProcess::ForwardedErrorChannel;
};

const QString secret = u"0f1e2d3c-aaaa-bbbb-cccc-5e6f7a8b9c0d"_s;

inline QList<quelt::ShareKey> twoKeys() {
    return {*quelt::ShareKey::fromParsing(u"vless://"_s + secret +
                                          u"@one.example:443?security=tls&sni=one.example#One"_s),
            *quelt::ShareKey::fromParsing(u"trojan://second-secret@two.example:443#Two"_s)};
}

}  // namespace vesk::tunnel::servicetest
