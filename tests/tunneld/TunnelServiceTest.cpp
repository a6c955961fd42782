// The tunnel service run for real: in a network namespace of its own, with
// the fake core, spoken to over its socket like the application speaks to it.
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

namespace vesk::tunnel {
namespace {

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

QString tableText() {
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

QList<quelt::ShareKey> twoKeys();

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

QList<quelt::ShareKey> twoKeys() {
    return {*quelt::ShareKey::fromParsing(u"vless://"_s + secret +
                                          u"@one.example:443?security=tls&sni=one.example#One"_s),
            *quelt::ShareKey::fromParsing(u"trojan://second-secret@two.example:443#Two"_s)};
}

TEST_F(TunnelServiceTest, ConnectsTheWholeSystemAndLeavesNothingAfterAStop) {
    Client control;
    Client watcher;
    ASSERT_TRUE(control.open(socket_) && watcher.open(socket_));
    EXPECT_EQ(watcher.request({{u"op"_s, u"watch"_s}}).value(u"status"), 1);

    const QList<quelt::ShareKey> keys = twoKeys();
    // A configuration that asks for an MTU of its own.
    QJsonObject ownMtu =
        QJsonDocument::fromJson(quelt::ForeignConfig::build(keys).toUtf8()).object();
    QJsonArray inbounds = ownMtu.value(u"inbounds").toArray();
    QJsonObject tunInbound = inbounds.at(0).toObject();
    QJsonObject tunSettings = tunInbound.value(u"settings").toObject();
    tunSettings.insert(u"MTU"_s, 9000);
    tunInbound.insert(u"settings"_s, tunSettings);
    inbounds.replace(0, tunInbound);
    ownMtu.insert(u"inbounds"_s, inbounds);
    const QJsonObject started = control.request(startRequest(
        QString::fromUtf8(QJsonDocument(ownMtu).toJson(QJsonDocument::Compact)), keys[0].id));
    ASSERT_EQ(started.value(u"ok"), true) << QJsonDocument(started).toJson().toStdString();
    EXPECT_EQ(watcher.statusesUntil(3), (QList<int>{2, 3}));

    const QJsonObject status = control.request({{u"op"_s, u"status"_s}});
    EXPECT_EQ(status.value(u"status"), 3);
    EXPECT_LT(
        std::abs(status.value(u"connectedDate").toInteger() - QDateTime::currentMSecsSinceEpoch()),
        60000);

    // The system's traffic goes through the tunnel; the core's own does not.
    EXPECT_TRUE(interfaceUp());
    EXPECT_TRUE(tableLeft());
    // The interface's MTU is the service's, whatever the configuration asked.
    EXPECT_TRUE(shown({u"link"_s, u"show"_s, u"dev"_s, plan.tunName}).contains(" mtu 1500 "));
    EXPECT_TRUE(shown({u"-4"_s, u"route"_s, u"show"_s, u"table"_s, tableText()})
                    .contains("default nhid " + tableText().toLatin1() + " dev " +
                              plan.tunName.toLatin1()));
    const QByteArray account = QByteArray::number(coreUid_);
    for (const QString& family : {u"-4"_s, u"-6"_s}) {
        const QByteArray rules = shown({family, u"rule"_s, u"show"_s});
        EXPECT_TRUE(rules.contains("uidrange " + account + "-" + account + " lookup main"))
            << rules.toStdString();
        EXPECT_TRUE(rules.contains("from all lookup " + tableText().toLatin1()));
    }

    // What reached the core: resolved, pinned, marked, measured, no log file.
    QFile receivedFile(received_ + u"/config.json"_s);
    ASSERT_TRUE(receivedFile.open(QIODevice::ReadOnly));
    const QJsonObject config = QJsonDocument::fromJson(receivedFile.readAll()).object();
    for (const QJsonValue& rule : config.value(u"routing").toObject().value(u"rules").toArray())
        if (rule.toObject().value(u"ruleTag") == u"quelt-main"_s) {
            EXPECT_EQ(rule.toObject().value(u"outboundTag"), keys[0].id);
        }
    const QJsonArray outbounds = config.value(u"outbounds").toArray();
    ASSERT_EQ(outbounds.size(), 5);
    EXPECT_EQ(outbounds.at(3).toObject().value(u"protocol"), u"vless"_s);
    EXPECT_TRUE(QJsonDocument(outbounds.at(3).toObject()).toJson().contains(secret.toLatin1()));
    // The core cannot mark its sockets (it has no privilege): no outbound
    // asks for a mark, which would fail every connection.
    for (const QJsonValue& outbound : outbounds)
        EXPECT_EQ(outbound.toObject()
                      .value(u"streamSettings")
                      .toObject()
                      .value(u"sockopt")
                      .toObject()
                      .value(u"mark")
                      .toInt(0),
                  0);
    EXPECT_TRUE(config.value(u"metrics")
                    .toObject()
                    .value(u"listen")
                    .toString()
                    .startsWith(u"127.0.0.1:"_s));
    EXPECT_FALSE(config.value(u"log").toObject().contains(u"error"));
    EXPECT_EQ(config.value(u"log").toObject().value(u"access"), u"none"_s);
    EXPECT_EQ(config.value(u"inbounds").toArray().at(0).toObject().value(u"settings").toObject(),
              (QJsonObject{{u"MTU"_s, 1500}, {u"name"_s, plan.tunName}}));

    // The core runs as its own account with no capability at all, inherits
    // no descriptor but the tunnel device's, and no environment but PATH
    // and that descriptor's number.
    QMap<QByteArray, QByteArray> identity;
    for (const QByteArray& line : receivedText(u"identity.txt"_s).split('\n'))
        if (const qsizetype equals = line.indexOf('='); equals > 0)
            identity.insert(line.left(equals), line.mid(equals + 1));
    EXPECT_EQ(identity.value("uid"), account);
    for (const QByteArray set : {"capeff", "capprm", "capinh", "capbnd", "capamb"})
        EXPECT_EQ(identity.value(set), "0000000000000000") << set.constData();
    EXPECT_EQ(identity.value("nonewprivs"), "1");
    const QByteArray descriptor = identity.value("fds");
    bool number = false;
    EXPECT_GE(descriptor.toInt(&number), 3);
    EXPECT_TRUE(number) << descriptor.constData();
    QList<QByteArray> environment = identity.value("env").split(';');
    std::ranges::sort(environment);
    EXPECT_EQ(environment, (QList<QByteArray>{"PATH=/usr/bin:/bin", "xray.tun.fd=" + descriptor}));

    // The configuration is in no command line and in no file others can read.
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile cmdline(u"/proc/"_s + entry + u"/cmdline"_s);
        if (cmdline.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(cmdline.readAll().contains(secret.toLatin1())) << entry.toStdString();
        }
    }
    QDirIterator files(root_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !(st.st_mode & S_IROTH))
            continue;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(file.readAll().contains(secret.toLatin1())) << path.toStdString();
        }
    }

    // The observatory, from the core's canned metrics (the second is faster).
    const QJsonObject asked =
        control.request({{u"op"_s, u"message"_s}, {u"data"_s, u"{\"ask\":\"observatory\"}"_s}});
    ASSERT_EQ(asked.value(u"ok"), true) << QJsonDocument(asked).toJson().toStdString();
    const QJsonObject answer =
        QJsonDocument::fromJson(asked.value(u"data").toString().toUtf8()).object();
    EXPECT_EQ(answer.value(u"observatory").toObject().value(keys[0].id).toObject(),
              (QJsonObject{{u"alive"_s, true},
                           {u"ms"_s, 300},
                           {u"rtt"_s, 300},
                           {u"tried"_s, 0},
                           {u"failed"_s, 0}}));
    EXPECT_EQ(answer.value(u"observatory").toObject().value(keys[1].id).toObject().value(u"ms"),
              200);
    EXPECT_EQ(answer.value(u"balancers").toObject().value(u"proxy"), keys[1].id);

    EXPECT_EQ(control.request({{u"op"_s, u"stop"_s}}).value(u"ok"), true);
    EXPECT_EQ(watcher.statusesUntil(1), (QList<int>{5, 1}));
    EXPECT_FALSE(interfaceUp());
    EXPECT_FALSE(ourRulesLeft());
    EXPECT_FALSE(ourRoutesLeft());
    EXPECT_FALSE(tableLeft());
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"connectedDate"), QJsonValue());
}

TEST_F(TunnelServiceTest, RefusesAConfigurationThatWouldListenAndLaunchesNothing) {
    Client control;
    ASSERT_TRUE(control.open(socket_));
    const QJsonObject answer = control.request(startRequest(
        uR"({"inbounds":[{"protocol":"tun"},{"protocol":"socks","port":1080}],"outbounds":[]})"_s));
    EXPECT_EQ(answer.value(u"ok"), false);
    EXPECT_EQ(answer.value(u"error").toObject().value(u"code"), 2);
    EXPECT_EQ(answer.value(u"error").toObject().value(u"description"),
              u"В настройке посторонний вход «socks»."_s);
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"status"), 1);
    EXPECT_FALSE(QFile::exists(received_ + u"/config.json"_s));
    EXPECT_EQ(corePid(), 0);
}

TEST_F(TunnelServiceTest, RefusesEveryConfigurationTheCoreWouldReadOtherwise) {
    const QString tun = uR"({"protocol":"tun","settings":{"name":"xray0"}})"_s;
    const auto withTun = [&tun](const QString& rest) {
        return u"{\"inbounds\":["_s + tun + u"],"_s + rest + u"}"_s;
    };
    const auto withStream = [&withTun](const QString& stream) {
        return withTun(uR"("outbounds":[{"protocol":"vless","tag":"p","streamSettings":)"_s +
                       stream + u"}]"_s);
    };
    const struct {
        QString config;
        QString error;
    } hostile[] = {
        {withTun(uR"("Api":{"listen":"0.0.0.0:10085","services":["HandlerService"]})"_s),
         u"В настройке поле «Api» написано иначе, чем «api»."_s},
        {withTun(uR"("Env":{"xray.location.asset":"/tmp"})"_s),
         u"В настройке поле «Env» написано иначе, чем «env»."_s},
        {withTun(uR"("Log":{"error":"/etc/cron.d/x"})"_s),
         u"В настройке поле «Log» написано иначе, чем «log»."_s},
        {withTun(uR"("inboundſ":[{"protocol":"socks","listen":"0.0.0.0","port":1080}])"_s),
         u"В настройке имя поля не латиницей: «inboundſ»."_s},
        {withTun(uR"("metric\u017f":{"listen":"0.0.0.0:9999"})"_s),
         u"В настройке имя поля не латиницей: «metricſ»."_s},
        {withTun(uR"("outbounds":[{"\u212Aey":1}])"_s),
         u"В настройке имя поля не латиницей: «outbounds[0].\u212Aey»."_s},
        {withStream(uR"({"tlsSettings":{"certificates":[{"CertificateFile":"/etc/shadow"}]}})"_s),
         u"В настройке поле «outbounds[0].streamSettings.tlsSettings.certificates[0]."
         u"CertificateFile» написано иначе, чем «certificateFile»."_s},
        {withStream(uR"({"ſockopt":{"interface":"eth0"}})"_s),
         u"В настройке имя поля не латиницей: «outbounds[0].streamSettings.ſockopt»."_s},
        {uR"({"Inbounds":[{"protocol":"socks","port":1080}],"inbounds":[{"protocol":"tun"}]})"_s,
         u"В настройке поле «inbounds» повторяется."_s},
        {uR"({"inbounds":[{"protocol":"tun"}],"inbounds":[{"protocol":"socks","port":1080}]})"_s,
         u"В настройке поле «inbounds» повторяется."_s},
        {withStream(uR"({"sockopt":{},"SOCKOPT":{"interface":"eth0"}})"_s),
         u"В настройке поле «outbounds[0].streamSettings.SOCKOPT» повторяется."_s},
        {uR"({"inbounds":[{"protocol":"tun"},{"protocol":"tun"}]})"_s,
         u"В настройке больше одного входа туннеля."_s},
        {uR"({"outbounds":[]})"_s, u"В настройке нет входа туннеля."_s},
        {withTun(uR"("env":{}, "policy":{"env":{"A":"1"}})"_s),
         u"В настройке запрещено «policy.env»: окружение ядра."_s},
        {withStream(uR"({"tlsSettings":{"certificateFile":"/etc/shadow"}})"_s),
         u"В настройке запрещено «outbounds[0].streamSettings.tlsSettings.certificateFile»: файл."_s},
        {withStream(uR"({"tlsSettings":{"masterKeyLog":"/tmp/keys"}})"_s),
         u"В настройке запрещено «outbounds[0].streamSettings.tlsSettings.masterKeyLog»: файл."_s},
        {withTun(uR"("geodata":{})"_s), u"В настройке запрещено «geodata»: файлы."_s},
        {withTun(uR"("routing":{"rules":[{"sourceIP":["ext:x.dat:y"],"outboundTag":"p"}]})"_s),
         u"В настройке запрещён файл «ext:x.dat:y» («routing.rules[0].sourceIP»)."_s},
        {withTun(uR"("outbounds":[{"protocol":"freedom","listen":"0.0.0.0"}])"_s),
         u"В настройке запрещено «outbounds[0].listen»: приём соединений."_s},
        {withStream(uR"({"dsSettings":{"path":"/run/x"}})"_s),
         u"В настройке запрещено «outbounds[0].streamSettings.dsSettings»: Unix-сокет."_s},
        {withTun(
             uR"("outbounds":[{"protocol":"freedom","settings":{"redirect":"/run/x.sock"}}])"_s),
         u"В настройке запрещён адрес «/run/x.sock» («outbounds[0].settings.redirect»)."_s},
        {withStream(uR"({"sockopt":{"interface":"eth0"}})"_s),
         u"В настройке запрещено «outbounds[0].streamSettings.sockopt.interface»: параметр сокета."_s},
        {withStream(uR"({"sockopt":{"customSockopt":[{"level":"1","opt":"36","value":"1"}]}})"_s),
         u"В настройке запрещено «outbounds[0].streamSettings.sockopt.customSockopt»: параметр "
         u"сокета."_s},
        {withTun(
             uR"("outbounds":[{"protocol":"quelt-link","tag":"k-aaaaaaaaaaaa","settings":{"link":)"
             uR"("vless://a@h.example:443?type=xhttp&extra=%7B%22%C5%BFockopt%22%3A%7B%7D%7D",)"
             uR"("name":"Дом"}}])"_s),
         u"Вход «Дом»: в ключе имя поля не латиницей: «extra.ſockopt»."_s},
        // A server's way back in, at any depth.
        {withTun(uR"("reverse":{"bridges":[{"tag":"b","domain":"r.example"}]})"_s),
         u"В настройке запрещено «reverse»: обратный вход с сервера в эту машину."_s},
        {withTun(uR"("outbounds":[{"protocol":"vless","tag":"p","settings":{"vnext":[{)"
                 uR"("address":"a.example","port":443,"users":[{"id":"u","encryption":"none",)"
                 uR"("reverse":{"tag":"r"}}]}]}}])"_s),
         u"В настройке запрещено «outbounds[0].settings.vnext[0].users[0].reverse»: обратный "
         u"вход с сервера в эту машину."_s},
        // The kernel's WireGuard device.
        {withTun(uR"("outbounds":[{"protocol":"wireguard","tag":"w","settings":{"secretKey":"k",)"
                 uR"("address":["10.9.0.2/32"],"peers":[{"publicKey":"p",)"
                 uR"("endpoint":"w.example:51820"}]}}])"_s),
         u"В настройке запрещён протокол «wireguard» («outbounds[0].protocol»): устройство "
         u"WireGuard в ядре."_s},
        // Reports of every connection.
        {withTun(uR"("routing":{"rules":[{"outboundTag":"direct","network":"tcp",)"
                 uR"("webhook":{"url":"@collector"}}]})"_s),
         u"В настройке запрещено «routing.rules[0].webhook»: отчёты о соединениях по чужому "
         u"адресу."_s},
        // A mark of the separate download.
        {withStream(uR"({"network":"xhttp","xhttpSettings":{"downloadSettings":{)"
                    uR"("address":"d.example","port":443,"sockopt":{"mark":255}}}})"_s),
         u"В настройке запрещено «outbounds[0].streamSettings.xhttpSettings.downloadSettings."
         u"sockopt.mark»: метка сокета."_s},
        // This machine and its networks.
        {withTun(
             uR"("outbounds":[{"protocol":"freedom","settings":{"redirect":"127.0.0.1:22"}}])"_s),
         u"В настройке запрещён локальный адрес «127.0.0.1:22» («outbounds[0].settings.redirect»)."_s},
        {withTun(uR"("dns":{"servers":["1.1.1.1",{"address":"192.168.77.1"}]})"_s),
         u"В настройке запрещён локальный адрес «192.168.77.1» («dns.servers[1].address»)."_s},
        {withTun(uR"("observatory":{"probeURL":"http://127.0.0.1:631/"})"_s),
         u"В настройке запрещён локальный адрес «http://127.0.0.1:631/» («observatory.probeURL»)."_s},
        // What the schema does not hold.
        {withTun(uR"("outbounds":[{"protocol":"hysteria","tag":"h"}])"_s),
         u"В настройке неизвестный протокол «hysteria» («outbounds[0].protocol»)."_s},
        {withTun(uR"("outbounds":[{"protocol":"trojan","tag":"t","settings":{"servers":[{)"
                 uR"("address":"t.example","port":443,"password":"p","knob":1}]}}])"_s),
         u"В настройке неизвестное поле «outbounds[0].settings.servers[0].knob»."_s},
    };
    Client control;
    ASSERT_TRUE(control.open(socket_));
    for (const auto& h : hostile) {
        const QJsonObject answer = control.request(startRequest(h.config));
        EXPECT_EQ(answer.value(u"ok"), false) << h.config.toStdString();
        EXPECT_EQ(answer.value(u"error").toObject().value(u"code"), 2) << h.config.toStdString();
        EXPECT_EQ(answer.value(u"error").toObject().value(u"description"), h.error)
            << h.config.toStdString();
    }
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"status"), 1);
    EXPECT_FALSE(QFile::exists(received_ + u"/config.json"_s));
    EXPECT_EQ(corePid(), 0);

    // The project's own configuration still starts.
    EXPECT_EQ(control.request(startRequest(quelt::ForeignConfig::build(twoKeys()))).value(u"ok"),
              true);
    // The core starts under the suite's full load: a generous wait.
    EXPECT_TRUE(waitFor([this] { return QFile::exists(received_ + u"/config.json"_s); }, 15000));
}

TEST_F(TunnelServiceTest, EveryOutboundTheProjectWritesStarts) {
    Client control;
    Client watcher;
    ASSERT_TRUE(control.open(socket_) && watcher.open(socket_));
    watcher.request({{u"op"_s, u"watch"_s}});

    const QList<quelt::ShareKey> keys = test::projectKeys();
    ASSERT_EQ(keys.size(), qsizetype(std::size(test::projectLinks)));
    QStringList keyProtocols{u"freedom"_s, u"blackhole"_s, u"dns"_s};
    for (const quelt::ShareKey& key : keys)
        keyProtocols.append(key.link.startsWith(u"ss:")     ? u"shadowsocks"_s
                            : key.link.startsWith(u"socks") ? u"socks"_s
                                                            : key.link.section(u':', 0, 0));
    const struct {
        const char* what;
        QString config;
        QStringList protocols;
    } starts[] = {
        {"a provider's keys, one per protocol and transport", quelt::ForeignConfig::build(keys),
         keyProtocols},
        {"the service's own document",
         test::serviceDocument(),
         {u"vless"_s, u"vless"_s, u"trojan"_s, u"freedom"_s, u"blackhole"_s}},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.what);
        QFile::remove(received_ + u"/config.json"_s);
        const QJsonObject answer = control.request(startRequest(start.config));
        ASSERT_EQ(answer.value(u"ok"), true) << QJsonDocument(answer).toJson().toStdString();
        const QList<int> seen = watcher.statusesUntil(3);
        ASSERT_EQ(seen.isEmpty() ? 0 : seen.last(), 3);

        QFile received(received_ + u"/config.json"_s);
        ASSERT_TRUE(received.open(QIODevice::ReadOnly));
        const QJsonObject config = QJsonDocument::fromJson(received.readAll()).object();
        QStringList protocols;
        for (const QJsonValue& outbound : config.value(u"outbounds").toArray())
            protocols.append(outbound.toObject().value(u"protocol").toString());
        EXPECT_EQ(protocols, start.protocols);

        EXPECT_EQ(control.request({{u"op"_s, u"stop"_s}}).value(u"ok"), true);
        EXPECT_EQ(watcher.statusesUntil(1), (QList<int>{5, 1}));
    }
}

TEST_F(TunnelServiceTest, AnotherUsersFloodNeverStarvesTheAllowedUser) {
    // Flooders as another user: each opens connections as fast as it can and
    // holds them, hundreds at a time, for the whole test.
    QList<pid_t> flooders;
    // Made before the fork: the child only makes system calls (another
    // thread may hold the allocator's lock at the fork).
    const QByteArray path = QFile::encodeName(socket_);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::memcpy(where.sun_path, path.constData(),
                std::min<std::size_t>(path.size(), sizeof where.sun_path - 1));
    // Each flooder tells through this pipe when it holds its first
    // connection; one that dies first closes its end instead.
    int floodOn[2];
    ASSERT_EQ(::pipe2(floodOn, O_CLOEXEC), 0);
    for (int i = 0; i < 4; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(floodOn[0]);
            // The flood is of connections, not of processor time: at the
            // lowest priority the flooders cannot crowd the service and the
            // allowed user off a machine of two cores (a sanitizer build
            // slows the service tenfold there).
            if (::setpriority(PRIO_PROCESS, 0, 19) != 0) ::_exit(9);
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(9);
            int held[200];
            int count = 0;
            for (;;) {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                if (fd >= 0 &&
                    ::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0) {
                    held[count++] = fd;
                    if (floodOn[1] >= 0) {
                        [[maybe_unused]] const ssize_t told = ::write(floodOn[1], "+", 1);
                        ::close(floodOn[1]);
                        floodOn[1] = -1;
                    }
                } else if (fd >= 0)
                    ::close(fd);
                if (count == 200) {
                    while (count > 0) ::close(held[--count]);
                }
            }
        }
        flooders.append(pid);
    }
    // The flood is on before the allowed user comes: every flooder holds a
    // connection.
    ::close(floodOn[1]);
    QByteArray told;
    pollfd tells{floodOn[0], POLLIN, 0};
    while (told.size() < flooders.size() && ::poll(&tells, 1, 20000) > 0) {
        char byte = 0;
        if (::read(floodOn[0], &byte, 1) != 1) break;
        told.append(byte);
    }
    ::close(floodOn[0]);
    EXPECT_EQ(told.size(), flooders.size());
    for (const pid_t pid : flooders) ASSERT_EQ(::waitpid(pid, nullptr, WNOHANG), 0);

    int answered = 0;
    constexpr int requests = 150;
    for (int i = 0; i < requests; ++i) {
        Client client;
        if (client.open(socket_) &&
            client.request({{u"op"_s, u"status"_s}}).value(u"ok") == QJsonValue(true))
            ++answered;
    }
    // Held connections of the allowed user are not crowded out either.
    std::vector<std::unique_ptr<Client>> held;
    for (int i = 0; i < 20; ++i) {
        held.push_back(std::make_unique<Client>());
        if (held.back()->open(socket_) &&
            held.back()->request({{u"op"_s, u"version"_s}}).value(u"ok") == QJsonValue(true))
            ++answered;
    }
    for (const pid_t pid : flooders) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    EXPECT_EQ(answered, requests + 20);
}

TEST_F(TunnelServiceTest, NeverRoutesThroughAnInterfaceItDidNotMakeForTheCore) {
    // Someone else's interface under the tunnel's name: a veth pair, a
    // tunnel device of root's, one of another account.
    const QList<QStringList> foreign{
        {u"link"_s, u"add"_s, plan.tunName, u"type"_s, u"veth"_s, u"peer"_s, u"name"_s,
         u"vesk-peer"_s},
        {u"tuntap"_s, u"add"_s, u"dev"_s, plan.tunName, u"mode"_s, u"tun"_s},
        {u"tuntap"_s, u"add"_s, u"dev"_s, plan.tunName, u"mode"_s, u"tun"_s, u"user"_s,
         QString::number(nobody)},
    };
    for (const QStringList& make : foreign) {
        SCOPED_TRACE(make.join(u' ').toStdString());
        ASSERT_TRUE(inside(make));
        Client control;
        ASSERT_TRUE(control.open(socket_));
        const QJsonObject answer =
            control.request(startRequest(quelt::ForeignConfig::build(twoKeys())));
        EXPECT_EQ(answer.value(u"ok"), false);
        EXPECT_EQ(answer.value(u"error").toObject().value(u"code"), 6);
        EXPECT_EQ(corePid(), 0);
        EXPECT_FALSE(ourRulesLeft());
        EXPECT_FALSE(ourRoutesLeft());
        EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"status"), 1);
        // The other interface is left as it was.
        EXPECT_TRUE(interfaceUp());
        ASSERT_TRUE(inside({u"link"_s, u"del"_s, plan.tunName}));
    }
}

TEST_F(TunnelServiceTest, NothingLeavesAroundTheTunnelWhateverTheMainTableSays) {
    addLan();
    ASSERT_EQ(wayTo(publicAddress), u"lan0"_s);  // before: the LAN's classless routes

    Client control;
    Client watcher;
    ASSERT_TRUE(control.open(socket_) && watcher.open(socket_));
    watcher.request({{u"op"_s, u"watch"_s}});
    ASSERT_EQ(control.request(startRequest(quelt::ForeignConfig::build(twoKeys()))).value(u"ok"),
              true);
    ASSERT_EQ(watcher.statusesUntil(3), (QList<int>{2, 3}));

    const QString tun = plan.tunName;
    const QString account = QString::number(coreUid_);
    struct Case {
        const char* what;
        QString way;
        QString expected;
    };
    const Case cases[] = {
        {"a public address", wayTo(publicAddress), tun},
        {"a public address over IPv6", wayTo(publicAddress6), tun},
        {"a LAN resolver", nameWayTo(lanResolver), tun},
        {"a LAN resolver over TCP",
         wayTo(lanResolver, {u"ipproto"_s, u"tcp"_s, u"dport"_s, u"53"_s}), tun},
        {"a carrier-grade NAT resolver", nameWayTo(carrierResolver), tun},
        {"carrier-grade NAT space not on a link", wayTo(carrierResolver), tun},
        {"a public resolver over IPv6", nameWayTo(publicAddress6), tun},
        {"a host of the LAN", wayTo(lanHost), u"lan0"_s},
        {"link-local", wayTo(u"169.254.3.4"_s), u"lan0"_s},
        {"the core's own traffic", wayTo(publicAddress, {u"uid"_s, account}), u"lan0"_s},
        {"the core's own traffic over IPv6", wayTo(publicAddress6, {u"uid"_s, account}), u"lan0"_s},
    };
    for (const Case& c : cases) EXPECT_EQ(c.way, c.expected) << c.what;
    EXPECT_EQ(wayTo(lanResolver, {u"ipproto"_s, u"udp"_s, u"dport"_s, u"53"_s, u"uid"_s, account}),
              u"lan0"_s);

    // The tunnel's routes gone: unreachable, never the LAN; the table gone
    // as a whole: the same.
    for (const QString& family : {u"-4"_s, u"-6"_s}) {
        const QString hop = QString::number(plan.table + (family == u"-6" ? 1 : 0));
        ASSERT_TRUE(inside(
            {family, u"route"_s, u"del"_s, u"default"_s, u"nhid"_s, hop, u"table"_s, tableText()}));
    }
    EXPECT_EQ(wayTo(publicAddress), u"unreachable"_s);
    EXPECT_EQ(wayTo(publicAddress6), u"unreachable"_s);
    EXPECT_EQ(nameWayTo(lanResolver), u"unreachable"_s);
    for (const QString& family : {u"-4"_s, u"-6"_s})
        ASSERT_TRUE(inside({family, u"route"_s, u"flush"_s, u"table"_s, tableText()}));
    EXPECT_EQ(wayTo(publicAddress), u"unreachable"_s);
    EXPECT_EQ(wayTo(publicAddress6), u"unreachable"_s);
    EXPECT_EQ(wayTo(lanHost), u"lan0"_s);

    // A stop leaves the system as it was.
    EXPECT_EQ(control.request({{u"op"_s, u"stop"_s}}).value(u"ok"), true);
    EXPECT_EQ(watcher.statusesUntil(1), (QList<int>{5, 1}));
    EXPECT_EQ(wayTo(publicAddress), u"lan0"_s);
    EXPECT_EQ(wayTo(publicAddress6), u"lan0"_s);
    EXPECT_FALSE(ourRulesLeft());
    EXPECT_FALSE(ourRoutesLeft());
    EXPECT_FALSE(interfaceUp());
}

TEST_F(TunnelServiceTest, TheCoreChangesNothingOfTheSystemAndReadsThePacketsItIsHanded) {
    addLan();
    Client control;
    Client watcher;
    ASSERT_TRUE(control.open(socket_) && watcher.open(socket_));
    watcher.request({{u"op"_s, u"watch"_s}});
    ASSERT_EQ(control.request(startRequest(quelt::ForeignConfig::build(twoKeys()))).value(u"ok"),
              true);
    ASSERT_EQ(watcher.statusesUntil(3), (QList<int>{2, 3}));

    // Everything a core taken over would try with the identity it was given
    // was tried, and failed.
    QMap<QByteArray, QByteArray> attempts;
    for (const QByteArray& line : receivedText(u"attempts.txt"_s).split('\n'))
        if (const qsizetype colon = line.lastIndexOf(": "); colon > 0)
            attempts.insert(line.left(colon), line.mid(colon + 2));
    const QByteArray ruleDeletion = "rule del " + QByteArray::number(plan.priority + 4);
    const QByteArray routeDeletion = "route del default table " + tableText().toLatin1();
    for (const QByteArray& what :
         {QByteArray("route add"),          routeDeletion,
          QByteArray("rule add"),           ruleDeletion,
          QByteArray("address add"),        QByteArray("address del"),
          QByteArray("link down"),          QByteArray("link mtu"),
          QByteArray("link mtu by ioctl"),  QByteArray("link add"),
          QByteArray("socket mark"),        QByteArray("device add"),
          QByteArray("device owner"),       QByteArray("device group"),
          QByteArray("device persist"),     QByteArray("device carrier"),
          QByteArray("namespace unshare"),  QByteArray("namespace setns"),
          QByteArray("namespace clone"),    QByteArray("namespace clone3"),
          QByteArray("setting ip_forward"), QByteArray("setting disable_ipv6"),
          QByteArray("setting rp_filter")})
        EXPECT_TRUE(attempts.contains(what)) << what.constData();
    for (auto attempt = attempts.cbegin(); attempt != attempts.cend(); ++attempt)
        EXPECT_NE(attempt.value(), "done") << attempt.key().constData();

    // The system is as the service made it.
    const QByteArray link = shown({u"-d"_s, u"link"_s, u"show"_s, u"dev"_s, plan.tunName});
    // Root's: the core's account reaches it only through the handed
    // descriptor, and cannot attach to it by itself.
    EXPECT_TRUE(link.contains(" mtu 1500 ") && link.contains(",UP,") &&
                link.contains("persist on user root "))
        << link.constData();
    QProcess attach;
    attach.start(
        ip_, {u"netns"_s, u"exec"_s, ns_, QStringLiteral(VESK_FAKE_CORE), u"--open-tun-device"_s,
              core_, u"--attach"_s, QString::number(coreUid_), plan.tunName});
    ASSERT_TRUE(attach.waitForFinished(10000));
    EXPECT_EQ(attach.readAllStandardOutput().trimmed(), "EPERM");
    EXPECT_TRUE(shown({u"-4"_s, u"rule"_s, u"show"_s}).contains(ruleDeletion.mid(9) + ":"));
    EXPECT_FALSE(inside({u"link"_s, u"show"_s, u"dev"_s, u"vesk-evil0"_s}));
    EXPECT_EQ(wayTo(publicAddress), plan.tunName);
    EXPECT_EQ(wayTo(publicAddress6), plan.tunName);

    // What the system sends reaches the core through the handed device.
    ASSERT_TRUE(sendFromInside(publicAddress));
    ASSERT_TRUE(sendFromInside(publicAddress6));
    EXPECT_TRUE(waitFor([this] {
        const QList<QByteArray> seen = receivedText(u"packets.txt"_s).split('\n');
        return seen.contains(publicAddress.toLatin1()) && seen.contains(publicAddress6.toLatin1());
    })) << receivedText(u"packets.txt"_s).constData();
}

TEST_F(TunnelServiceTest, OnlyLocalRangesOfTheLinksStayOutsideTheTunnel) {
    // A network that hands out, besides a LAN's own prefixes, public ones and
    // local ones wider than any LAN.
    ASSERT_TRUE(inside({u"link"_s, u"add"_s, u"lan0"_s, u"type"_s, u"veth"_s, u"peer"_s, u"name"_s,
                        u"lan0peer"_s}));
    ASSERT_TRUE(inside({u"link"_s, u"set"_s, u"lan0peer"_s, u"up"_s}));
    ASSERT_TRUE(inside({u"link"_s, u"set"_s, u"lan0"_s, u"up"_s}));
    const struct {
        QString onLink;
        QString probe;
        bool outside;
    } cases[] = {
        {u"192.168.1.5/24"_s, u"192.168.1.20"_s, true},
        {u"104.16.1.2/8"_s, u"104.16.1.3"_s, false},
        {u"10.1.2.3/8"_s, u"10.200.0.1"_s, false},
        {u"10.7.0.5/16"_s, u"10.7.9.9"_s, true},
        {u"172.20.0.5/12"_s, u"172.21.0.1"_s, false},
        {u"100.64.7.1/29"_s, u"100.64.7.2"_s, true},
        {u"100.72.4.9/10"_s, u"100.80.0.1"_s, false},
        {u"fd00::5/64"_s, u"fd00::20"_s, true},
        {u"2606:4700:4700::5/64"_s, u"2606:4700:4700::1234"_s, false},
        {u"2001:db8:77::5/64"_s, u"2001:db8:77::20"_s, false},
    };
    for (const auto& c : cases) {
        QStringList add{u"addr"_s, u"add"_s, c.onLink, u"dev"_s, u"lan0"_s};
        if (c.onLink.contains(u':')) add += {u"nodad"_s};
        ASSERT_TRUE(inside(add)) << c.onLink.toStdString();
    }
    for (const auto& c : cases) ASSERT_EQ(wayTo(c.probe), u"lan0"_s) << c.probe.toStdString();

    Client control;
    Client watcher;
    ASSERT_TRUE(control.open(socket_) && watcher.open(socket_));
    watcher.request({{u"op"_s, u"watch"_s}});
    ASSERT_EQ(control.request(startRequest(quelt::ForeignConfig::build(twoKeys()))).value(u"ok"),
              true);
    ASSERT_EQ(watcher.statusesUntil(3), (QList<int>{2, 3}));
    for (const auto& c : cases)
        EXPECT_EQ(wayTo(c.probe), c.outside ? u"lan0"_s : plan.tunName)
            << c.onLink.toStdString() << " " << c.probe.toStdString();
}

TEST_F(TunnelServiceTest, AKeptStartThisServiceRefusesDoesNotRunWhenItStarts) {
    ASSERT_NO_FATAL_FAILURE(leaveAKeptOnTunnel());

    // The kept start as an older service may have let it through: a second
    // inbound that listens, which this service refuses.
    const QString path = state_ + u"/start.json"_s;
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    QJsonObject saved = QJsonDocument::fromJson(kept.readAll()).object();
    kept.close();
    ASSERT_TRUE(saved.value(u"config").isString());
    saved.insert(u"config"_s,
                 uR"({"inbounds":[{"protocol":"tun","settings":{"name":"xray0"}},)"
                 uR"({"protocol":"socks","listen":"0.0.0.0","port":1080}],)"
                 uR"("outbounds":[{"protocol":"freedom","tag":"direct"}],)"
                 uR"("metrics":{"listen":"127.0.0.1:40999"}})"_s);
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly | QIODevice::Truncate));
    kept.write(QJsonDocument(saved).toJson(QJsonDocument::Compact));
    kept.close();
    QFile::remove(received_ + u"/config.json"_s);

    startService();
    Client again;
    ASSERT_TRUE(again.open(socket_));
    EXPECT_EQ(again.request({{u"op"_s, u"status"_s}}).value(u"status"), 1);
    EXPECT_EQ(corePid(), 0);
    EXPECT_FALSE(QFile::exists(received_ + u"/config.json"_s));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(ourRulesLeft());
    EXPECT_FALSE(ourRoutesLeft());
    EXPECT_FALSE(interfaceUp());
}

TEST_F(TunnelServiceTest, ANewLocalNetworkJoinsTheExceptionsWhileConnected) {
    addLan();
    Client control;
    Client watcher;
    ASSERT_TRUE(control.open(socket_) && watcher.open(socket_));
    watcher.request({{u"op"_s, u"watch"_s}});
    ASSERT_EQ(control.request(startRequest(quelt::ForeignConfig::build(twoKeys()))).value(u"ok"),
              true);
    ASSERT_EQ(watcher.statusesUntil(3), (QList<int>{2, 3}));
    EXPECT_EQ(wayTo(u"10.20.30.40"_s), plan.tunName);

    // Another network joins: its prefix becomes local, its resolver does not.
    ASSERT_TRUE(inside({u"addr"_s, u"add"_s, u"10.20.30.5/24"_s, u"dev"_s, u"lan0"_s}));
    EXPECT_TRUE(waitFor([this] { return wayTo(u"10.20.30.40"_s) == u"lan0"; }));
    EXPECT_EQ(nameWayTo(u"10.20.30.1"_s), plan.tunName);
    EXPECT_EQ(wayTo(publicAddress), plan.tunName);
    // And leaves again.
    ASSERT_TRUE(inside({u"addr"_s, u"del"_s, u"10.20.30.5/24"_s, u"dev"_s, u"lan0"_s}));
    EXPECT_TRUE(waitFor([this] { return wayTo(u"10.20.30.40"_s) == plan.tunName; }));
}

// Where the firewall cannot be written (a kernel without nftables), the
// tunnel does not start at all rather than run without it.
TEST_F(TunnelServiceTest, WithoutNftablesTheTunnelDoesNotStart) {
    service_.kill();
    ASSERT_TRUE(service_.waitForFinished(5000));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"VESK_FAKE_NFT_FAILS"_s, u"1"_s);
    service_.setProcessEnvironment(environment);
    startService();

    Client control;
    ASSERT_TRUE(control.open(socket_));
    const QJsonObject answer =
        control.request(startRequest(quelt::ForeignConfig::build(twoKeys())));
    EXPECT_EQ(answer.value(u"ok"), false);
    EXPECT_EQ(answer.value(u"error").toObject().value(u"code"), 13);
    EXPECT_TRUE(answer.value(u"error")
                    .toObject()
                    .value(u"description")
                    .toString()
                    .startsWith(u"Подключение не запущено: без брандмауэра nftables"_s))
        << QJsonDocument(answer).toJson().toStdString();
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"status"), 1);
    EXPECT_EQ(corePid(), 0);
    EXPECT_FALSE(QFile::exists(received_ + u"/config.json"_s));
    EXPECT_FALSE(ourRulesLeft());
    EXPECT_FALSE(interfaceUp());
}

TEST_F(TunnelServiceTest, RefusesAPeerOfAnotherUser) {
    QProcess asker;
    asker.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(9);
    });
    // The copy in the test's own folder: `nobody` may not enter the build's
    // folder (a clone under a home folder of mode 0700).
    asker.start(core_, {u"--ask"_s, socket_, u"{\"op\":\"status\"}"_s});
    ASSERT_TRUE(asker.waitForFinished(10000));
    const QByteArray output = asker.readAllStandardOutput();
    const QJsonObject answer = QJsonDocument::fromJson(output).object();
    EXPECT_EQ(answer.value(u"ok"), false) << asker.exitCode() << " " << output.toStdString();
    EXPECT_EQ(answer.value(u"error").toObject().value(u"code"), 4);

    Client root;
    ASSERT_TRUE(root.open(socket_));
    EXPECT_EQ(root.request({{u"op"_s, u"status"_s}}).value(u"ok"), true);
}

TEST_F(TunnelServiceTest, AKilledCoreEndsTheTunnelOrIsRestartedWhenKeptOn) {
    addLan();
    Client control;
    Client watcher;
    ASSERT_TRUE(control.open(socket_) && watcher.open(socket_));
    watcher.request({{u"op"_s, u"watch"_s}});
    const QString config = quelt::ForeignConfig::build(twoKeys());

    ASSERT_EQ(control.request(startRequest(config)).value(u"ok"), true);
    ASSERT_EQ(watcher.statusesUntil(3), (QList<int>{2, 3}));
    ASSERT_NE(corePid(), 0);
    ::kill(corePid(), SIGKILL);
    EXPECT_EQ(watcher.statusesUntil(1), QList<int>{1});
    EXPECT_FALSE(ourRulesLeft());
    EXPECT_FALSE(interfaceUp());
    EXPECT_EQ(wayTo(publicAddress), u"lan0"_s);

    ASSERT_TRUE(keepOn(control));
    const QJsonArray loaded =
        control.request({{u"op"_s, u"load"_s}}).value(u"configurations").toArray();
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded.at(0).toObject().value(u"onDemandEnabled"), true);

    ASSERT_EQ(control.request(startRequest(config)).value(u"ok"), true);
    ASSERT_EQ(watcher.statusesUntil(3), (QList<int>{2, 3}));
    const pid_t first = corePid();
    ::kill(first, SIGKILL);
    // While the core is away, the system's traffic has no way at all.
    ASSERT_EQ(watcher.statusesUntil(2), QList<int>{2});
    EXPECT_EQ(wayTo(publicAddress), u"unreachable"_s);
    EXPECT_EQ(wayTo(publicAddress6), u"unreachable"_s);
    EXPECT_EQ(nameWayTo(lanResolver), u"unreachable"_s);
    EXPECT_EQ(wayTo(lanHost), u"lan0"_s);
    EXPECT_EQ(watcher.statusesUntil(3), QList<int>{3});
    EXPECT_NE(corePid(), first);
    EXPECT_EQ(wayTo(publicAddress), plan.tunName);

    // Keep-on turned off: the next end of the core is the tunnel's end.
    QJsonObject off = keepOnSettings;
    off.insert(u"onDemandEnabled"_s, false);
    off.insert(u"onDemandRules"_s, QJsonArray{});
    ASSERT_EQ(control.request({{u"op"_s, u"save"_s}, {u"settings"_s, off}}).value(u"ok"), true);
    ::kill(corePid(), SIGKILL);
    EXPECT_EQ(watcher.statusesUntil(1), QList<int>{1});
    EXPECT_FALSE(ourRulesLeft());
    EXPECT_FALSE(interfaceUp());
    EXPECT_EQ(wayTo(publicAddress), u"lan0"_s);
}

// Once the machine's addresses have changed, the exceptions are written
// anew; a killed core of a kept-on tunnel still comes back as before, and
// meanwhile nothing has a way around the tunnel: the routes hold as well as
// the firewall, neither counting on the other.
TEST_F(TunnelServiceTest, AKilledCoreComesBackClosedAlsoAfterTheAddressesChanged) {
    addLan();
    Client control;
    Client watcher;
    ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher, true));

    // A network joined and left, over IPv4 and IPv6; the core killed once
    // the exceptions follow, and once at once, before they do.
    const struct {
        QString change;
        QString address;
        QString inside;
        bool settled;
    } changes[] = {
        {u"add"_s, u"10.20.30.5/24"_s, u"10.20.30.40"_s, true},
        {u"add"_s, u"fd00:30::5/64"_s, u"fd00:30::40"_s, false},
        {u"del"_s, u"10.20.30.5/24"_s, u"10.20.30.40"_s, false},
        {u"del"_s, u"fd00:30::5/64"_s, u"fd00:30::40"_s, true},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE((c.change + u' ' + c.address).toStdString());
        QStringList command{u"addr"_s, c.change, c.address, u"dev"_s, u"lan0"_s};
        if (c.address.contains(u':')) command += {u"nodad"_s};
        if (c.address.contains(u':') && c.change == u"del") command.removeLast();
        ASSERT_TRUE(inside(command));
        const QString local = c.change == u"add" ? u"lan0"_s : plan.tunName;
        if (c.settled) {
            ASSERT_TRUE(waitFor([&] { return wayTo(c.inside) == local; }));
        }

        const pid_t first = corePid();
        ASSERT_NE(first, 0);
        ::kill(first, SIGKILL);
        // Every look until the core is back: never by the LAN.
        QStringList ways;
        const bool back = waitFor(
            [&] {
                for (const QString& to : {publicAddress, publicAddress6})
                    if (const QString way = wayTo(to); way != u"unreachable" && way != plan.tunName)
                        ways.append(to + u" "_s + way);
                const pid_t now = corePid();
                return now != 0 && now != first && wayTo(publicAddress) == plan.tunName;
            },
            // Generous: under a loaded sanitizer build a restart has taken
            // over 8 s; what matters is that nothing leaves meanwhile.
            20000);
        EXPECT_TRUE(back);
        EXPECT_TRUE(ways.isEmpty()) << ways.join(u", "_s).toStdString();
        const QList<int> seen = watcher.statusesUntil(3);
        EXPECT_EQ(seen.isEmpty() ? 0 : seen.last(), 3);
        EXPECT_TRUE(ourRulesLeft());
        EXPECT_TRUE(tableLeft());
    }
}

TEST_F(TunnelServiceTest, ACoreThatNeverComesUpEndsTheStartAlsoWhenKeptOn) {
    Client control;
    Client watcher;
    ASSERT_TRUE(control.open(socket_) && watcher.open(socket_));
    watcher.request({{u"op"_s, u"watch"_s}});
    ASSERT_TRUE(keepOn(control));
    QFile fail(core_ + u".fail"_s);
    ASSERT_TRUE(fail.open(QIODevice::WriteOnly));
    fail.close();

    ASSERT_EQ(control.request(startRequest(quelt::ForeignConfig::build(twoKeys()))).value(u"ok"),
              true);
    EXPECT_EQ(watcher.statusesUntil(1), (QList<int>{2, 1}));
    // No core is started again. The watcher's own request is answered after
    // every event the core's end caused, and the service announces a
    // restart the moment it decides one: a restart decided with the end
    // shows here at once. One put off would be announced within the first
    // restart's pause (a second) of the end: the watch ends at the first
    // event, and only a quiet service waits it out.
    EXPECT_EQ(watcher.request({{u"op"_s, u"status"_s}}).value(u"status"), 1);
    const std::optional<QJsonObject> later = watcher.event(2500);
    EXPECT_FALSE(later) << QJsonDocument(later.value_or(QJsonObject{})).toJson().toStdString();
    EXPECT_EQ(corePid(), 0);
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"status"), 1);
    EXPECT_FALSE(ourRulesLeft());
    EXPECT_FALSE(interfaceUp());
    EXPECT_FALSE(QFile::exists(state_ + u"/start.json"_s));
}

TEST_F(TunnelServiceTest, AServiceKilledAndStartedAgainLeavesNothingBehind) {
    Client control;
    Client watcher;
    ASSERT_TRUE(control.open(socket_) && watcher.open(socket_));
    watcher.request({{u"op"_s, u"watch"_s}});
    ASSERT_EQ(control.request(startRequest(quelt::ForeignConfig::build(twoKeys()))).value(u"ok"),
              true);
    ASSERT_EQ(watcher.statusesUntil(3), (QList<int>{2, 3}));

    service_.kill();
    ASSERT_TRUE(service_.waitForFinished(5000));
    // The core dies with the service; the interface the service made, and
    // the rules it added, are still there.
    EXPECT_TRUE(waitFor([this] { return corePid() == 0; }));
    EXPECT_TRUE(ourRulesLeft());
    EXPECT_TRUE(interfaceUp());
    EXPECT_TRUE(tableLeft());

    // Not kept on: the next start of the service removes it all.
    startService();
    EXPECT_FALSE(ourRulesLeft());
    EXPECT_FALSE(ourRoutesLeft());
    EXPECT_FALSE(interfaceUp());
    EXPECT_FALSE(tableLeft());
    Client again;
    ASSERT_TRUE(again.open(socket_));
    EXPECT_EQ(again.request({{u"op"_s, u"status"_s}}).value(u"status"), 1);
}

TEST_F(TunnelServiceTest, AKeptOnTunnelComesBackWithTheServiceAndNothingLeaksMeanwhile) {
    addLan();
    {
        Client control;
        Client watcher;
        ASSERT_TRUE(control.open(socket_) && watcher.open(socket_));
        watcher.request({{u"op"_s, u"watch"_s}});
        ASSERT_TRUE(keepOn(control));
        ASSERT_EQ(
            control.request(startRequest(quelt::ForeignConfig::build(twoKeys()))).value(u"ok"),
            true);
        ASSERT_EQ(watcher.statusesUntil(3), (QList<int>{2, 3}));
    }
    // The start is kept for the service alone.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(state_ + u"/start.json"_s).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, 0u);
    ASSERT_EQ(::stat(QFile::encodeName(state_).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A service stopped in order (a restart, a shutdown) and one killed:
    // in between, the system's traffic never goes around the tunnel.
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "stopped");
        if (killed)
            service_.kill();
        else
            service_.terminate();
        ASSERT_TRUE(service_.waitForFinished(5000));
        ASSERT_TRUE(waitFor([this] { return corePid() == 0; }));
        EXPECT_TRUE(ourRulesLeft());
        // The firewall stays; what someone added to the table meanwhile is
        // gone once the service is back.
        ASSERT_TRUE(tableLeft());
        ASSERT_TRUE(
            run({u"netns"_s, u"exec"_s, ns_, nft_, u"insert"_s, u"rule"_s, KillSwitch::family(),
                 KillSwitch::tableName(), u"output"_s, u"oifname"_s, u"lan0"_s, u"accept"_s}));
        ASSERT_TRUE(table().contains("oifname \"lan0\" accept"));
        // Never around the tunnel; into a device no one reads (dropped) only
        // until the kernel drops the route with its holder.
        EXPECT_NE(wayTo(publicAddress), u"lan0"_s);
        EXPECT_NE(wayTo(publicAddress6), u"lan0"_s);
        EXPECT_TRUE(waitFor([this] {
            return wayTo(publicAddress) == u"unreachable" &&
                   wayTo(publicAddress6) == u"unreachable" &&
                   nameWayTo(lanResolver) == u"unreachable";
        }));
        EXPECT_EQ(wayTo(lanHost), u"lan0"_s);

        // Started again, no application asks: the tunnel comes up.
        startService();
        ASSERT_NO_FATAL_FAILURE(expectConnected());
        EXPECT_NE(corePid(), 0);
        EXPECT_EQ(wayTo(publicAddress), plan.tunName);
        EXPECT_EQ(wayTo(lanHost), u"lan0"_s);
        EXPECT_TRUE(tableLeft());
        EXPECT_FALSE(table().contains("oifname \"lan0\" accept")) << table().constData();
    }

    // The user's stop ends it for good, also for the next start of the
    // service: nothing of the service remains.
    Client control;
    ASSERT_TRUE(control.open(socket_));
    EXPECT_EQ(control.request({{u"op"_s, u"stop"_s}}).value(u"ok"), true);
    EXPECT_TRUE(waitFor([this] { return !interfaceUp(); }));
    EXPECT_FALSE(QFile::exists(state_ + u"/start.json"_s));
    service_.terminate();
    ASSERT_TRUE(service_.waitForFinished(5000));
    startService();
    Client again;
    ASSERT_TRUE(again.open(socket_));
    EXPECT_EQ(again.request({{u"op"_s, u"status"_s}}).value(u"status"), 1);
    EXPECT_EQ(corePid(), 0);
    EXPECT_FALSE(ourRulesLeft());
    EXPECT_FALSE(ourRoutesLeft());
    EXPECT_FALSE(interfaceUp());
    EXPECT_EQ(wayTo(publicAddress), u"lan0"_s);
}

// A second service started beside a running one (an update by hand) takes
// the socket over: the first ends as its service manager would end it, and
// the second brings the kept-on tunnel up again. Stopped by hand with
// --stop, it leaves nothing that holds another account's traffic, and the
// next service finds nothing kept.
TEST_F(TunnelServiceTest, ASecondServiceTakesOverAndAStopByHandLeavesTheNetworkOpen) {
    ASSERT_NO_FATAL_FAILURE(addLanWithAHostBeyond());
    {
        Client control;
        Client watcher;
        ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher, true));
        ASSERT_FALSE(reaches(otherAccount, u"lan0"_s, u"tcp"_s, beyond, 80));

        QProcess second;
        second.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        second.start(ip_,
                     {u"netns"_s, u"exec"_s, ns_, QStringLiteral(VESK_FAKE_CORE),
                      u"--open-tun-device"_s, QStringLiteral(VESK_TUNNELD), u"--socket"_s, socket_,
                      u"--state"_s, state_, u"--core"_s, core_, u"--allow-uid"_s, u"0"_s});
        ASSERT_TRUE(service_.waitForFinished(15000)) << "the first service still runs";
        // The second one answers and brings the kept tunnel up: its
        // socket, its device and its table stand.
        ASSERT_TRUE(waitFor(
            [&] {
                QLocalSocket probe;
                probe.connectToServer(socket_);
                return probe.waitForConnected(200);
            },
            15000));
        ASSERT_NO_FATAL_FAILURE(expectConnected());
        EXPECT_NE(corePid(), 0);
        EXPECT_TRUE(interfaceUp());
        EXPECT_TRUE(tableLeft());
        EXPECT_FALSE(reaches(otherAccount, u"lan0"_s, u"tcp"_s, beyond, 80));
        EXPECT_EQ(second.state(), QProcess::Running);
        EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError()).contains(u"took over"_s));

        // Stopped by hand: the tunnel with it, then the program.
        QProcess stop;
        stop.start(QStringLiteral(VESK_TUNNELD), {u"--stop"_s, u"--socket"_s, socket_});
        ASSERT_TRUE(stop.waitForFinished(30000));
        EXPECT_EQ(stop.exitCode(), 0) << stop.readAllStandardError().constData();
        EXPECT_TRUE(second.waitForFinished(5000)) << "the service still runs after --stop";
        EXPECT_FALSE(QFileInfo::exists(socket_));
        EXPECT_EQ(corePid(), 0);
        EXPECT_FALSE(interfaceUp());
        EXPECT_FALSE(tableLeft());
        EXPECT_FALSE(ourRulesLeft());
        EXPECT_TRUE(reaches(otherAccount, u"lan0"_s, u"tcp"_s, beyond, 80));
        EXPECT_TRUE(reaches(otherAccount, u"-"_s, u"tcp"_s, beyond, 80));

        // Nothing runs now: a second --stop says so and succeeds.
        QProcess again;
        again.start(QStringLiteral(VESK_TUNNELD), {u"--stop"_s, u"--socket"_s, socket_});
        ASSERT_TRUE(again.waitForFinished(30000));
        EXPECT_EQ(again.exitCode(), 0);
    }
    // The next service keeps nothing of the stopped tunnel.
    startService();
    Client control;
    ASSERT_TRUE(control.open(socket_));
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"status"), 1);
    EXPECT_FALSE(interfaceUp());
    EXPECT_TRUE(reaches(otherAccount, u"-"_s, u"tcp"_s, beyond, 80));
}

// A socket path another program serves is not the service's to take: a
// service started on it ends with a line saying so, and neither that path
// nor the tunnel, device, rules or table of the service that runs are
// touched.
TEST_F(TunnelServiceTest, AServiceRefusedTheSocketTouchesNothingOfTheRunningOne) {
    Client control;
    Client watcher;
    ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher));

    const QString taken = root_.filePath(u"run/other.sock"_s);
    QLocalServer other;
    ASSERT_TRUE(other.listen(taken));
    struct stat before {};
    ASSERT_EQ(::lstat(QFile::encodeName(taken).constData(), &before), 0);

    QProcess second;
    second.start(ip_, {u"netns"_s, u"exec"_s, ns_, QStringLiteral(VESK_FAKE_CORE),
                       u"--open-tun-device"_s, QStringLiteral(VESK_TUNNELD), u"--socket"_s, taken,
                       u"--state"_s, state_, u"--core"_s, core_, u"--allow-uid"_s, u"0"_s});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError())
                    .contains(u"is served by another program"_s));
    // Neither is --stop of it: it is not a service of this program.
    QProcess stop;
    stop.start(QStringLiteral(VESK_TUNNELD), {u"--stop"_s, u"--socket"_s, taken});
    ASSERT_TRUE(stop.waitForFinished(30000));
    EXPECT_NE(stop.exitCode(), 0);

    struct stat after {};
    ASSERT_EQ(::lstat(QFile::encodeName(taken).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(other.isListening());
    EXPECT_EQ(service_.state(), QProcess::Running);
    EXPECT_NE(corePid(), 0);
    EXPECT_TRUE(interfaceUp());
    EXPECT_TRUE(ourRulesLeft());
    EXPECT_TRUE(tableLeft());
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"status"), 3);
    EXPECT_TRUE(watcher.statusesUntil(1, 1000).isEmpty());
}

// Whatever another account can open of the socket's folder it may lock, and
// it may hold its locks as long as it likes: a start waits for no lock of
// theirs, only for another start of root's.
TEST_F(TunnelServiceTest, AnotherAccountHoldingTheSocketsFolderDelaysNoStart) {
    // A start as the machine gives it now, for the measure.
    service_.terminate();
    ASSERT_TRUE(service_.waitForFinished(15000));
    QElapsedTimer clock;
    clock.start();
    ASSERT_NO_FATAL_FAILURE(startService());
    const qint64 unhindered = clock.elapsed();
    service_.terminate();
    ASSERT_TRUE(service_.waitForFinished(15000));

    // Another account opens the folder and every entry of it it can, and
    // locks each.
    const QByteArray folder = QFile::encodeName(QFileInfo(socket_).absolutePath());
    QList<QByteArray> entries{folder};
    for (const QString& name :
         QDir(QFileInfo(socket_).absolutePath())
             .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        entries.append(folder + '/' + QFile::encodeName(name));
    int held[2];
    ASSERT_EQ(::pipe2(held, O_CLOEXEC), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ::close(held[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(9);
        char count = 0;
        for (const QByteArray& entry : entries) {
            const int fd = ::open(entry.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ++count;
        }
        [[maybe_unused]] const ssize_t told = ::write(held[1], &count, 1);
        ::close(held[1]);
        for (;;) ::pause();
    }
    ::close(held[1]);
    char locked = 0;
    const bool told = ::read(held[0], &locked, 1) == 1;
    ::close(held[0]);
    ASSERT_TRUE(told) << "the other account's locks were not taken";
    // At least the folder itself: any account may open it.
    EXPECT_GE(int(locked), 1);

    clock.restart();
    ASSERT_NO_FATAL_FAILURE(startService());
    const qint64 hindered = clock.elapsed();
    // The holder still holds every lock it took.
    EXPECT_EQ(::waitpid(holder, nullptr, WNOHANG), 0);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // A lock that held the start would cost seconds beyond the measure;
    // the start's own pace varies far less.
    EXPECT_LT(hindered, unhindered + 5000) << "unhindered: " << unhindered << " ms";

    Client control;
    ASSERT_TRUE(control.open(socket_));
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"ok"), true);
}

// Refused peers as fast as another account can make them: the service's log
// gets a line a second at most, each saying how many refusals it stands for.
TEST_F(TunnelServiceTest, AFloodOfRefusedPeersWritesALineASecond) {
    service_.terminate();
    ASSERT_TRUE(service_.waitForFinished(15000));
    serviceChannels_ = QProcess::SeparateChannels;
    ASSERT_NO_FATAL_FAILURE(startService());
    service_.readAllStandardError();

    const QByteArray path = QFile::encodeName(socket_);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::memcpy(where.sun_path, path.constData(),
                std::min<std::size_t>(path.size(), sizeof where.sun_path - 1));
    // Each refusal the flooder read, told through a pipe as a byte.
    int refused[2];
    ASSERT_EQ(::pipe2(refused, O_CLOEXEC | O_NONBLOCK), 0);
    QElapsedTimer clock;
    clock.start();
    const pid_t flooder = ::fork();
    ASSERT_GE(flooder, 0);
    if (flooder == 0) {
        ::close(refused[0]);
        if (::setpriority(PRIO_PROCESS, 0, 19) != 0) ::_exit(9);
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(9);
        for (;;) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0) continue;
            if (::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0) {
                char answer[512];
                if (::read(fd, answer, sizeof answer) > 0) {
                    [[maybe_unused]] const ssize_t told = ::write(refused[1], "-", 1);
                }
            }
            ::close(fd);
        }
    }
    ::close(refused[1]);
    // A few seconds of flood, counted as the flooder reads its refusals.
    qint64 refusals = 0;
    QByteArray log;
    while (clock.elapsed() < 3500) {
        service_.waitForReadyRead(100);
        log += service_.readAllStandardError();
        char bytes[4096];
        for (ssize_t got; (got = ::read(refused[0], bytes, sizeof bytes)) > 0;) refusals += got;
    }
    ::kill(flooder, SIGKILL);
    ::waitpid(flooder, nullptr, 0);
    const qint64 flooded = clock.elapsed();
    ::close(refused[0]);
    service_.waitForReadyRead(200);
    log += service_.readAllStandardError();

    ASSERT_GT(refusals, 100) << "the flood did not reach the service";
    qsizetype lines = 0;
    qint64 told = 0;
    for (const QByteArray& line : log.split('\n')) {
        const qsizetype at = line.indexOf("peer refused");
        if (at < 0) continue;
        ++lines;
        const QList<QByteArray> words = line.mid(at).simplified().split(' ');
        told += words.size() >= 4 && words[3] == "times" ? words[2].toLongLong() : 1;
    }
    EXPECT_GE(lines, 1);
    // One line a second, and one for the moment the flood began.
    EXPECT_LE(lines, flooded / 1000 + 1) << log.toStdString();
    // The lines stand for the refusals, those after the last line aside.
    EXPECT_GT(told, refusals / 2) << log.toStdString();
    EXPECT_LE(told, refusals + 64);

    // The allowed user is served all along.
    Client control;
    ASSERT_TRUE(control.open(socket_));
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"ok"), true);
}

// A stop by hand that comes while a service starts (its socket bound, not
// yet listened on) waits for it and stops it, rather than finding no service.
TEST_F(TunnelServiceTest, AStopByHandWhileTheServiceStartsStopsIt) {
    service_.terminate();
    ASSERT_TRUE(service_.waitForFinished(15000));
    const QByteArray path = QFile::encodeName(socket_);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::memcpy(where.sun_path, path.constData(),
                std::min<std::size_t>(path.size(), sizeof where.sun_path - 1));
    // Whether the socket stands bound but is not listened on yet.
    const auto starting = [&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool refused =
            ::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 &&
            errno == ECONNREFUSED;
        ::close(fd);
        return refused;
    };
    const auto listening = [&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool connected =
            ::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
        ::close(fd);
        return connected;
    };

    // The service is caught between its bind and its listen, and held
    // there; a start that slips past is made again.
    pid_t service = 0;
    for (int attempt = 0; attempt < 20 && service == 0; ++attempt) {
        QFile::remove(socket_);
        service_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        service_.start(
            ip_, {u"netns"_s, u"exec"_s, ns_, QStringLiteral(VESK_FAKE_CORE),
                  u"--open-tun-device"_s, QStringLiteral(VESK_TUNNELD), u"--socket"_s, socket_,
                  u"--state"_s, state_, u"--core"_s, core_, u"--allow-uid"_s, u"0"_s});
        ASSERT_TRUE(service_.waitForStarted(10000));
        const pid_t pid = pid_t(service_.processId());
        bool caught = false;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000 && service_.state() == QProcess::Running) {
            if (starting()) {
                caught = ::kill(pid, SIGSTOP) == 0 && starting();
                break;
            }
            if (listening()) break;
        }
        if (caught) {
            service = pid;
            break;
        }
        ::kill(pid, SIGCONT);
        service_.kill();
        service_.waitForFinished(15000);
    }
    ASSERT_NE(service, 0) << "the service was never seen between its bind and its listen";

    QProcess stop;
    stop.start(QStringLiteral(VESK_TUNNELD), {u"--stop"_s, u"--socket"_s, socket_});
    ASSERT_TRUE(stop.waitForStarted(10000));
    // The stop waits for the starting service: it holds the path's lock.
    const QString lockFile = socket_ + u".lock"_s;
    const bool waiting = waitFor(
        [&] {
            if (stop.state() != QProcess::Running) return true;
            QDirIterator descriptors(u"/proc/%1/fd"_s.arg(stop.processId()),
                                     QDir::AllEntries | QDir::System);
            while (descriptors.hasNext())
                if (QFileInfo(descriptors.next()).symLinkTarget() == lockFile) return true;
            return false;
        },
        15000);
    EXPECT_TRUE(waiting);
    EXPECT_EQ(stop.state(), QProcess::Running) << "the stop did not wait for the start";
    ::kill(service, SIGCONT);
    ASSERT_TRUE(stop.waitForFinished(30000));
    const QString said = QString::fromUtf8(stop.readAllStandardError());
    EXPECT_EQ(stop.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains(u"stopped with its tunnel"_s)) << said.toStdString();
    EXPECT_FALSE(said.contains(u"no service was running"_s));
    EXPECT_TRUE(service_.waitForFinished(15000)) << "the service still runs after --stop";
    EXPECT_FALSE(QFileInfo::exists(socket_));
}

// Another account's socket bound to the LAN's interface (SO_BINDTODEVICE
// needs no privilege) picks its way by that interface, past every rule of
// the routes: the firewall holds it, with the tunnel up and while its core
// restarts, and lets it go again once the user disconnects.
TEST_F(TunnelServiceTest, ASocketBoundToTheLanNeverLeavesAroundTheTunnel) {
    ASSERT_NO_FATAL_FAILURE(addLanWithAHostBeyond());
    struct Target {
        const char* what;
        QString protocol;
        QString address;
        int port;
    };
    const Target targets[] = {
        {"the LAN resolver", u"udp"_s, lanResolver, 53},
        {"the LAN resolver over TCP", u"tcp"_s, lanResolver, 53},
        {"the LAN resolver over IPv6", u"udp"_s, lanResolver6, 53},
        {"a host beyond the gateway", u"tcp"_s, beyond, 80},
        {"a host beyond the gateway over IPv6", u"tcp"_s, beyond6, 80},
    };
    // Without a tunnel the bound socket reaches them all.
    for (const Target& t : targets)
        ASSERT_TRUE(reaches(otherAccount, u"lan0"_s, t.protocol, t.address, t.port)) << t.what;

    Client control;
    Client watcher;
    ASSERT_TRUE(control.open(socket_) && watcher.open(socket_));
    watcher.request({{u"op"_s, u"watch"_s}});
    ASSERT_TRUE(keepOn(control));
    ASSERT_EQ(control.request(startRequest(quelt::ForeignConfig::build(twoKeys()))).value(u"ok"),
              true);
    ASSERT_EQ(watcher.statusesUntil(3), (QList<int>{2, 3}));
    EXPECT_TRUE(tableLeft());

    const auto heldButTheCore = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const Target& t : targets)
            EXPECT_FALSE(reaches(otherAccount, u"lan0"_s, t.protocol, t.address, t.port)) << t.what;
        // The core's own traffic goes outside: it reaches its server.
        EXPECT_TRUE(reaches(coreUid_, u"-"_s, u"tcp"_s, beyond, 80));
        EXPECT_TRUE(reaches(coreUid_, u"-"_s, u"tcp"_s, beyond6, 80));
        EXPECT_TRUE(reaches(coreUid_, u"lan0"_s, u"udp"_s, lanResolver, 53));
        // A host of the LAN itself stays outside, bound or not; only its
        // resolver does not.
        EXPECT_TRUE(reaches(otherAccount, u"lan0"_s, u"tcp"_s, lanResolver, 80));
        EXPECT_TRUE(reaches(otherAccount, u"-"_s, u"tcp"_s, lanResolver, 80));
    };
    heldButTheCore("connected");

    // The core ends and its restarts fail for a while: the tunnel is kept
    // on, and closed meanwhile.
    QFile fail(core_ + u".fail"_s);
    ASSERT_TRUE(fail.open(QIODevice::WriteOnly));
    fail.close();
    const pid_t first = corePid();
    ASSERT_NE(first, 0);
    ::kill(first, SIGKILL);
    ASSERT_EQ(watcher.statusesUntil(2), QList<int>{2});
    EXPECT_TRUE(tableLeft());
    heldButTheCore("while the core restarts");
    ASSERT_TRUE(fail.remove());
    const QList<int> back = watcher.statusesUntil(3, 90000);
    EXPECT_EQ(back.isEmpty() ? 0 : back.last(), 3);

    // The user disconnects: the firewall goes with the routes.
    EXPECT_EQ(control.request({{u"op"_s, u"stop"_s}}).value(u"ok"), true);
    const QList<int> down = watcher.statusesUntil(1);
    EXPECT_EQ(down.isEmpty() ? 0 : down.last(), 1);
    EXPECT_FALSE(tableLeft());
    for (const Target& t : targets)
        EXPECT_TRUE(reaches(otherAccount, u"lan0"_s, t.protocol, t.address, t.port)) << t.what;
}

// `nft flush ruleset` is what a start or reload of Debian's nftables.service
// does, and what firewall managers do: it takes the table with everything
// else. The service writes it again within a second, as it does a table
// someone changed or deleted, and from then on nothing of another account
// leaves around the tunnel. The leak window (a socket bound to the LAN could
// leave meanwhile), measured by a listener of the kernel's nftables news in
// this test's namespace, from the flush's transaction to the service's: 114
// to 478 ms over three changes, on a machine at a load of about 70 (other
// builds beside it); one run of nft, most of it the process's start.
TEST_F(TunnelServiceTest, AFlushedOrChangedTableIsWrittenAgainAtOnce) {
    ASSERT_NO_FATAL_FAILURE(addLanWithAHostBeyond());
    Client control;
    Client watcher;
    ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher));
    const QByteArray written = table();
    ASSERT_FALSE(written.isEmpty());

    const QString table = KillSwitch::tableName();
    const QString family = KillSwitch::family();
    const QList<QStringList> changes{
        {u"flush"_s, u"ruleset"_s},
        {u"flush"_s, u"ruleset"_s},  // again, once it was written anew
        {u"delete"_s, u"table"_s, family, table},
        {u"flush"_s, u"chain"_s, family, table, u"output"_s},
        {u"insert"_s, u"rule"_s, family, table, u"output"_s, u"oifname"_s, u"lan0"_s, u"accept"_s},
        {u"add"_s, u"chain"_s, family, table, u"other"_s},
    };
    for (const QStringList& change : changes) {
        SCOPED_TRACE(change.join(u' ').toStdString());
        ASSERT_TRUE(nft(change));
        EXPECT_TRUE(waitFor([&] { return this->table() == written; }, 1000));
        // Asked all at once: each probe left unanswered waits its own two
        // seconds.
        const QList<bool> reached =
            reachEach({{otherAccount, u"lan0"_s, u"udp"_s, lanResolver, 53},
                       {otherAccount, u"lan0"_s, u"tcp"_s, lanResolver, 53},
                       {otherAccount, u"lan0"_s, u"udp"_s, lanResolver6, 53},
                       {otherAccount, u"lan0"_s, u"tcp"_s, beyond, 80},
                       {otherAccount, u"lan0"_s, u"tcp"_s, beyond6, 80}});
        EXPECT_EQ(reached, (QList<bool>{false, false, false, false, false}));
    }
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"status"), 3);

    // Once the user stops, the table is not the service's to keep.
    EXPECT_EQ(control.request({{u"op"_s, u"stop"_s}}).value(u"ok"), true);
    const QList<int> down = watcher.statusesUntil(1);
    EXPECT_EQ(down.isEmpty() ? 0 : down.last(), 1);
    EXPECT_FALSE(tableLeft());
    ASSERT_TRUE(nft({u"add"_s, u"table"_s, family, table}));
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"status"), 1);
    EXPECT_FALSE(this->table().contains("chain output"));
}

// A restart of Debian's nftables.service is two changes back to back: a
// `flush ruleset`, then `nft -f` of a file that begins with one. However
// close they come, and however often, the table stands again within a
// second of the last, and nothing of another account leaves around the
// tunnel after it.
TEST_F(TunnelServiceTest, AFirewallRestartOrAStormOfFlushesEndsWithTheTableStanding) {
    ASSERT_NO_FATAL_FAILURE(addLanWithAHostBeyond());
    Client control;
    Client watcher;
    ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher));
    const QByteArray written = table();
    ASSERT_FALSE(written.isEmpty());

    // The system's own ruleset, as /etc/nftables.conf holds it.
    const QString conf = root_.filePath(u"nftables.conf"_s);
    QFile file(conf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "flush ruleset\n"
        "table inet filter {\n\tchain input {\n\t\ttype filter hook input priority filter;\n\t}\n"
        "\tchain output {\n\t\ttype filter hook output priority filter;\n\t}\n}\n");
    file.close();
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(nft({u"flush"_s, u"ruleset"_s}));
        ASSERT_TRUE(nft({u"-f"_s, conf}));
        ASSERT_TRUE(waitFor([&] { return table() == written; }, 1000));
    }
    EXPECT_EQ(othersReaching(true), QStringList{});

    // A flush every 20 ms for ten seconds.
    QElapsedTimer storm;
    storm.start();
    for (int flush = 1; storm.elapsed() < 10000; ++flush) {
        ASSERT_TRUE(nft({u"flush"_s, u"ruleset"_s}));
        while (storm.elapsed() < flush * 20) QThread::msleep(1);
    }
    EXPECT_TRUE(waitFor([&] { return table() == written; }, 1000));
    EXPECT_EQ(othersReaching(true), QStringList{});
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"status"), 3);
}

// A new network's default route (a DHCP client's, the moment it has its
// address) is taken while the tunnel is up, IPv4 and IPv6: the core reaches
// its server over it, no other account reaches anything meanwhile, and the
// route outlives the tunnel. The same where a kept-on tunnel came back with
// the service before the network had its lease.
TEST_F(TunnelServiceTest, ANewNetworksDefaultRouteIsTakenAtOnceWhileTheTunnelHolds) {
    ASSERT_NO_FATAL_FAILURE(addLanWithAHostBeyond());
    // The LAN's router on the new network, beside the old one.
    ASSERT_TRUE(lan({u"addr"_s, u"add"_s, u"10.33.0.1/24"_s, u"dev"_s, u"lan0peer"_s}));
    ASSERT_TRUE(lan({u"-6"_s, u"addr"_s, u"add"_s, u"2001:db8:33::1/64"_s, u"dev"_s, u"lan0peer"_s,
                     u"nodad"_s}));
    const auto newNetwork = [this] {
        // The old network is gone, its routes with it.
        ASSERT_TRUE(inside({u"addr"_s, u"flush"_s, u"dev"_s, u"lan0"_s, u"scope"_s, u"global"_s}));
        ASSERT_TRUE(shown({u"route"_s, u"show"_s, u"default"_s}).trimmed().isEmpty());
        // The new address, and its default route right after, as a DHCP
        // client gives them.
        ASSERT_TRUE(inside({u"addr"_s, u"add"_s, u"10.33.0.5/24"_s, u"dev"_s, u"lan0"_s}));
        EXPECT_TRUE(inside({u"route"_s, u"replace"_s, u"default"_s, u"via"_s, u"10.33.0.1"_s,
                            u"dev"_s, u"lan0"_s}));
        ASSERT_TRUE(inside({u"-6"_s, u"addr"_s, u"add"_s, u"2001:db8:33::5/64"_s, u"dev"_s,
                            u"lan0"_s, u"nodad"_s}));
        EXPECT_TRUE(inside({u"-6"_s, u"route"_s, u"replace"_s, u"default"_s, u"via"_s,
                            u"2001:db8:33::1"_s, u"dev"_s, u"lan0"_s}));
        EXPECT_TRUE(shown({u"route"_s, u"show"_s, u"default"_s}).contains("via 10.33.0.1"));
    };
    const auto heldButTheCore = [this] {
        const QList<bool> core = reachEach(
            {{coreUid_, u"-"_s, u"tcp"_s, beyond, 80}, {coreUid_, u"-"_s, u"tcp"_s, beyond6, 80}});
        EXPECT_EQ(core, (QList<bool>{true, true}));
        EXPECT_EQ(othersReaching(true), QStringList{});
        EXPECT_EQ(wayTo(publicAddress), plan.tunName);
    };

    {
        SCOPED_TRACE("while the tunnel is up");
        Client control;
        Client watcher;
        ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher, true));
        ASSERT_NO_FATAL_FAILURE(newNetwork());
        heldButTheCore();
    }

    {
        SCOPED_TRACE("a kept-on tunnel resumed before the lease");
        service_.terminate();
        ASSERT_TRUE(service_.waitForFinished(5000));
        ASSERT_TRUE(waitFor([this] { return corePid() == 0; }));
        ASSERT_TRUE(inside({u"addr"_s, u"flush"_s, u"dev"_s, u"lan0"_s, u"scope"_s, u"global"_s}));
        startService();
        ASSERT_NO_FATAL_FAILURE(expectConnected());
        // The old network again, so that the new one replaces it.
        ASSERT_TRUE(inside({u"addr"_s, u"add"_s, u"192.168.77.5/24"_s, u"dev"_s, u"lan0"_s}));
        ASSERT_TRUE(inside(
            {u"route"_s, u"replace"_s, u"default"_s, u"via"_s, lanResolver, u"dev"_s, u"lan0"_s}));
        ASSERT_NO_FATAL_FAILURE(newNetwork());
        heldButTheCore();
    }

    // The user's stop leaves the network's routes as they are.
    Client control;
    ASSERT_TRUE(control.open(socket_));
    EXPECT_EQ(control.request({{u"op"_s, u"stop"_s}}).value(u"ok"), true);
    EXPECT_TRUE(waitFor([this] { return !interfaceUp(); }));
    EXPECT_TRUE(shown({u"route"_s, u"show"_s, u"default"_s}).contains("via 10.33.0.1"));
    EXPECT_TRUE(shown({u"-6"_s, u"route"_s, u"show"_s, u"default"_s}).contains("2001:db8:33::1"));
    EXPECT_EQ(wayTo(publicAddress), u"lan0"_s);
    EXPECT_TRUE(reaches(otherAccount, u"-"_s, u"tcp"_s, beyond, 80));
}

// A real DHCP client: systemd-networkd, asking systemd-networkd's own DHCP
// server on the LAN, while the tunnel is up and again for a kept-on tunnel
// resumed before the lease. Its default route is taken, the core reaches
// its server over the new network, no other account reaches anything, and
// the route outlives the tunnel.
TEST_F(TunnelServiceTest, ALeaseOfSystemdNetworkdIsTakenWhileTheTunnelHolds) {
    QString networkd;
    for (const QString& place :
         {u"/lib/systemd/systemd-networkd"_s, u"/usr/lib/systemd/systemd-networkd"_s})
        if (networkd.isEmpty() && QFileInfo(place).isExecutable()) networkd = place;
    if (networkd.isEmpty()) GTEST_SKIP() << "no systemd-networkd (systemd)";
    const QString router = u"10.44.0.1"_s;

    lanNs_ = ns_ + u"-lan"_s;
    ASSERT_TRUE(run({u"netns"_s, u"add"_s, lanNs_}));
    lanMade_ = true;
    ASSERT_TRUE(inside({u"link"_s, u"add"_s, u"lan0"_s, u"type"_s, u"veth"_s, u"peer"_s, u"name"_s,
                        u"lan0peer"_s, u"netns"_s, lanNs_}));
    ASSERT_TRUE(lan({u"link"_s, u"set"_s, u"lo"_s, u"up"_s}));
    ASSERT_TRUE(lan({u"addr"_s, u"add"_s, beyond + u"/32"_s, u"dev"_s, u"lo"_s}));
    ASSERT_TRUE(inside({u"link"_s, u"set"_s, u"lan0"_s, u"up"_s}));
    const auto networkFile = [this](const QString& name, const QByteArray& text) {
        const QString path = root_.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(text);
        return path;
    };
    const QString server =
        networkFile(u"server.network"_s,
                    "[Match]\nName=lan0peer\n[Network]\nAddress=10.44.0.1/24\nDHCPServer=yes\n"
                    "[DHCPServer]\nPoolOffset=10\nPoolSize=20\n");
    const QString client =
        networkFile(u"client.network"_s, "[Match]\nName=lan0\n[Network]\nDHCP=ipv4\n");
    const auto startNetworkd = [&](QProcess& process, const QString& space, const QString& file) {
        process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        process.start(ip_, {u"netns"_s, u"exec"_s, space, QStringLiteral(VESK_FAKE_CORE),
                            u"--networkd"_s, networkd, file});
        return process.waitForStarted(5000);
    };
    ASSERT_TRUE(startNetworkd(dhcpServer_, lanNs_, server));
    ASSERT_TRUE(waitFor([&] { return lanShown({u"addr"_s}).contains("10.44.0.1/24"); }, 15000));
    answerer_.start(ip_, {u"netns"_s, u"exec"_s, lanNs_, QStringLiteral(VESK_FAKE_CORE),
                          u"--answer"_s, router, u"53"_s, beyond, u"80"_s});
    ASSERT_TRUE(waitFor([this] {
        answerer_.waitForReadyRead(100);
        return answerer_.canReadLine() && answerer_.readLine().startsWith("ready");
    }));

    const auto lease = [&] {
        ASSERT_TRUE(startNetworkd(dhcpClient_, ns_, client));
        EXPECT_TRUE(waitFor(
            [&] {
                return shown({u"route"_s, u"show"_s, u"default"_s}).contains("via 10.44.0.1");
            },
            20000))
            << shown({u"addr"_s}).toStdString();
        EXPECT_TRUE(reaches(coreUid_, u"-"_s, u"tcp"_s, beyond, 80));
        const QList<bool> others = reachEach({{otherAccount, u"-"_s, u"udp"_s, router, 53},
                                              {otherAccount, u"-"_s, u"tcp"_s, beyond, 80},
                                              {otherAccount, u"lan0"_s, u"udp"_s, router, 53},
                                              {otherAccount, u"lan0"_s, u"tcp"_s, beyond, 80}});
        EXPECT_EQ(others, (QList<bool>{false, false, false, false}));
        EXPECT_EQ(wayTo(publicAddress), plan.tunName);
        EXPECT_TRUE(ourRulesLeft());
        EXPECT_TRUE(tableLeft());
    };
    {
        SCOPED_TRACE("while the tunnel is up");
        Client control;
        Client watcher;
        ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher, true));
        ASSERT_NO_FATAL_FAILURE(lease());
    }
    {
        SCOPED_TRACE("a kept-on tunnel resumed before the lease");
        dhcpClient_.kill();
        dhcpClient_.waitForFinished(5000);
        ASSERT_TRUE(inside({u"addr"_s, u"flush"_s, u"dev"_s, u"lan0"_s, u"scope"_s, u"global"_s}));
        service_.terminate();
        ASSERT_TRUE(service_.waitForFinished(5000));
        ASSERT_TRUE(waitFor([this] { return corePid() == 0; }));
        startService();
        ASSERT_NO_FATAL_FAILURE(expectConnected());
        ASSERT_NO_FATAL_FAILURE(lease());
    }

    Client control;
    ASSERT_TRUE(control.open(socket_));
    EXPECT_EQ(control.request({{u"op"_s, u"stop"_s}}).value(u"ok"), true);
    EXPECT_TRUE(waitFor([this] { return !interfaceUp(); }));
    EXPECT_TRUE(shown({u"route"_s, u"show"_s, u"default"_s}).contains("via 10.44.0.1"));
    EXPECT_TRUE(reaches(otherAccount, u"-"_s, u"tcp"_s, beyond, 80));
}

// A kept-on tunnel whose table cannot be written when its core restarts
// stays closed by its rules (which need no nft), says why, and comes up
// once nft works. The table of before, which nft can no longer remove,
// stays watched and is written anew.
TEST_F(TunnelServiceTest, WithoutNftAKeptOnRestartStaysClosedAndSaysWhyUntilItWorks) {
    ASSERT_NO_FATAL_FAILURE(addLanWithAHostBeyond());
    Client control;
    Client watcher;
    ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher, true));
    const QByteArray written = table();

    ASSERT_TRUE(nftInServiceWorks(false));
    const pid_t first = corePid();
    ASSERT_NE(first, 0);
    ::kill(first, SIGKILL);
    ASSERT_TRUE(waitFor(
        [&] {
            return control.request({{u"op"_s, u"status"_s}}).contains(u"reason"_s);
        },
        10000));
    const QJsonObject held = control.request({{u"op"_s, u"status"_s}});
    EXPECT_EQ(held.value(u"status"), 2);
    EXPECT_TRUE(held.value(u"reason").toString().startsWith(u"Подключение закрыто"_s))
        << QJsonDocument(held).toJson().toStdString();
    EXPECT_EQ(corePid(), 0);
    EXPECT_TRUE(ourRulesLeft());
    EXPECT_EQ(wayTo(publicAddress), u"unreachable"_s);
    EXPECT_EQ(othersReaching(true), QStringList{});

    ASSERT_TRUE(nftInServiceWorks(true));
    const QList<int> back = watcher.statusesUntil(3, 15000);
    EXPECT_EQ(back.isEmpty() ? 0 : back.last(), 3);
    const QJsonObject up = control.request({{u"op"_s, u"status"_s}});
    EXPECT_EQ(up.value(u"status"), 3);
    EXPECT_FALSE(up.contains(u"reason"_s));
    EXPECT_EQ(table(), written);
}

// At boot without a working nft, the boot step holds the network back by
// the rules alone, and the network's own routes are still taken; the
// service keeps the tunnel closed and says why until nft works. (A socket
// bound to the LAN is held by the table alone: the kernel sends it by its
// interface whatever the rules say.)
TEST_F(TunnelServiceTest, WithoutNftAtBootAKeptOnTunnelIsHeldByItsRulesUntilItWorks) {
    ASSERT_NO_FATAL_FAILURE(leaveAKeptOnTunnel());
    ASSERT_TRUE(nft({u"flush"_s, u"ruleset"_s}));
    PolicyRoutes::remove(plan, [this](const QStringList& arguments) { return inside(arguments); });
    ASSERT_TRUE(inside({u"link"_s, u"del"_s, u"dev"_s, plan.tunName}));

    QProcessEnvironment broken = QProcessEnvironment::systemEnvironment();
    broken.insert(u"VESK_FAKE_NFT_FAILS"_s, u"1"_s);
    QProcess step;
    step.setProcessChannelMode(QProcess::ForwardedChannels);
    step.setProcessEnvironment(broken);
    step.start(ip_,
               {u"netns"_s, u"exec"_s, ns_, QStringLiteral(VESK_FAKE_CORE), u"--open-tun-device"_s,
                QStringLiteral(VESK_TUNNELD), u"--close-kept"_s, u"--state"_s, state_});
    ASSERT_TRUE(step.waitForFinished(30000));
    EXPECT_EQ(step.exitCode(), 0);
    EXPECT_FALSE(tableLeft());
    EXPECT_TRUE(ourRulesLeft());

    // The network comes up, its default routes with it; nothing leaves.
    ASSERT_NO_FATAL_FAILURE(addLanWithAHostBeyond());
    EXPECT_EQ(wayTo(publicAddress), u"unreachable"_s);
    EXPECT_EQ(othersReaching(false), QStringList{});

    service_.setProcessEnvironment(broken);
    startService();
    Client control;
    ASSERT_TRUE(control.open(socket_));
    ASSERT_TRUE(waitFor(
        [&] {
            return control.request({{u"op"_s, u"status"_s}}).contains(u"reason"_s);
        },
        10000));
    const QJsonObject held = control.request({{u"op"_s, u"status"_s}});
    EXPECT_EQ(held.value(u"status"), 2);
    EXPECT_TRUE(held.value(u"reason").toString().contains(u"nftables"_s));
    EXPECT_EQ(corePid(), 0);
    EXPECT_EQ(wayTo(publicAddress), u"unreachable"_s);
    EXPECT_EQ(othersReaching(false), QStringList{});

    ASSERT_TRUE(nftInServiceWorks(true));
    ASSERT_NO_FATAL_FAILURE(expectConnected());
    EXPECT_TRUE(tableLeft());
    EXPECT_EQ(othersReaching(true), QStringList{});
    EXPECT_FALSE(control.request({{u"op"_s, u"status"_s}}).contains(u"reason"_s));
}

// A tunnel that ends while nft fails leaves a table nft cannot remove: the
// status says the network is still closed, and the table goes as soon as
// nft works, with the reason.
TEST_F(TunnelServiceTest, ATableNftCannotRemoveIsToldAndGoesOnceItCan) {
    ASSERT_NO_FATAL_FAILURE(addLanWithAHostBeyond());
    Client control;
    Client watcher;
    ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher));
    ASSERT_TRUE(nftInServiceWorks(false));
    EXPECT_EQ(control.request({{u"op"_s, u"stop"_s}}).value(u"ok"), true);
    const QList<int> down = watcher.statusesUntil(1);
    EXPECT_EQ(down.isEmpty() ? 0 : down.last(), 1);
    const QJsonObject off = control.request({{u"op"_s, u"status"_s}});
    EXPECT_EQ(off.value(u"status"), 1);
    EXPECT_TRUE(off.value(u"reason").toString().contains(u"не снимается"_s))
        << QJsonDocument(off).toJson().toStdString();
    EXPECT_TRUE(tableLeft());
    EXPECT_FALSE(reaches(otherAccount, u"-"_s, u"tcp"_s, beyond, 80));

    ASSERT_TRUE(nftInServiceWorks(true));
    EXPECT_TRUE(waitFor([this] { return !tableLeft(); }, 5000));
    EXPECT_TRUE(waitFor(
        [&] {
            return !control.request({{u"op"_s, u"status"_s}}).contains(u"reason"_s);
        },
        5000));
    EXPECT_TRUE(reaches(otherAccount, u"-"_s, u"tcp"_s, beyond, 80));
}

// Addresses that come and go faster than the service's pause for a burst
// never put a new network off: each new prefix is in the rules and the
// table within a second of its address.
TEST_F(TunnelServiceTest, ANewPrefixIsFollowedWithinASecondHoweverFastAddressesChange) {
    addLan();
    Client control;
    Client watcher;
    ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher));

    QElapsedTimer clock;
    clock.start();
    QMap<QString, qint64> added;  // prefix → when its address came
    QMap<QString, qint64> seen;   // prefix → when its rule was first there
    // prefix → when the last look that did not find its rule began: under
    // load a look itself takes a while, and only a look begun after the
    // second was up and still without the rule shows the rule late.
    QMap<QString, qint64> missed;
    // Networks that join and stay, at these moments of the churn.
    QList<qint64> joins{1000, 2500, 4000};
    for (int tick = 0; clock.elapsed() < 5000 || seen.size() < added.size(); ++tick) {
        if (clock.elapsed() > 8000) break;
        if (clock.elapsed() < 5000) {
            // One address flaps every 200 ms.
            ASSERT_TRUE(inside({u"addr"_s, tick % 2 ? u"del"_s : u"add"_s, u"10.41.0.5/24"_s,
                                u"dev"_s, u"lan0"_s}));
            if (!joins.isEmpty() && clock.elapsed() >= joins.first()) {
                joins.removeFirst();
                const QString prefix = u"10.40.%1.0/24"_s.arg(tick);
                ASSERT_TRUE(inside(
                    {u"addr"_s, u"add"_s, u"10.40.%1.5/24"_s.arg(tick), u"dev"_s, u"lan0"_s}));
                added.insert(prefix, clock.elapsed());
            }
        }
        const qint64 next = (tick + 1) * 200;
        do {
            const qint64 began = clock.elapsed();
            const QByteArray rules = shown({u"-4"_s, u"rule"_s, u"show"_s});
            for (auto it = added.cbegin(); it != added.cend(); ++it) {
                if (seen.contains(it.key())) continue;
                if (rules.contains("to " + it.key().toLatin1()))
                    seen.insert(it.key(), clock.elapsed());
                else
                    missed.insert(it.key(), began);
            }
            QThread::msleep(10);
        } while (clock.elapsed() < next);
    }
    ASSERT_EQ(added.size(), 3);
    for (auto it = added.cbegin(); it != added.cend(); ++it) {
        ASSERT_TRUE(seen.contains(it.key())) << it.key().toStdString();
        EXPECT_LE(missed.value(it.key(), it.value()) - it.value(), 1000) << it.key().toStdString();
        EXPECT_TRUE(table().contains("ip daddr " + it.key().toLatin1() + " accept"))
            << it.key().toStdString();
    }
}

// Rules someone takes away (a network manager that cleans up rules it did
// not make) are put back whole as soon as the kernel tells, and the
// tunnel's routes with them; meanwhile the table holds.
TEST_F(TunnelServiceTest, RulesSomeoneTakesAwayAreBackAtOnce) {
    addLan();
    Client control;
    Client watcher;
    ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher));
    for (const QString& family : {u"-4"_s, u"-6"_s})
        for (const int offset : {4, 5})
            ASSERT_TRUE(inside({family, u"rule"_s, u"del"_s, u"priority"_s,
                                QString::number(plan.priority + offset)}));
    EXPECT_TRUE(waitFor(
        [this] {
            return wayTo(publicAddress) == plan.tunName && wayTo(publicAddress6) == plan.tunName;
        },
        10000));
    EXPECT_EQ(nameWayTo(lanResolver), plan.tunName);
    EXPECT_EQ(wayTo(lanHost), u"lan0"_s);
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"status"), 3);
}

// A segment-routing header, which any account may set, makes the packet's
// destination its first hop: an exempted address of the LAN, whose router
// carries it on to the last segment, beyond the LAN.
TEST_F(TunnelServiceTest, ASegmentRoutedPacketDoesNotLeaveByItsFirstHop) {
    const QString sysctl =
        QStandardPaths::findExecutable(u"sysctl"_s, {u"/usr/sbin"_s, u"/sbin"_s});
    if (sysctl.isEmpty()) GTEST_SKIP() << "no sysctl (procps)";
    ASSERT_NO_FATAL_FAILURE(addLanWithAHostBeyond());
    // A unique-local network on the LAN (exempted), whose router follows
    // segment-routing headers.
    const QString router = u"fd77::1"_s;
    ASSERT_TRUE(lan(
        {u"-6"_s, u"addr"_s, u"add"_s, router + u"/64"_s, u"dev"_s, u"lan0peer"_s, u"nodad"_s}));
    ASSERT_TRUE(
        inside({u"-6"_s, u"addr"_s, u"add"_s, u"fd77::5/64"_s, u"dev"_s, u"lan0"_s, u"nodad"_s}));
    QProcess set;
    set.start(ip_,
              {u"netns"_s, u"exec"_s, lanNs_, sysctl, u"-qw"_s,
               u"net.ipv6.conf.all.seg6_enabled=1"_s, u"net.ipv6.conf.lan0peer.seg6_enabled=1"_s});
    ASSERT_TRUE(set.waitForFinished(10000) && set.exitCode() == 0);
    // Without a tunnel it arrives, by the LAN's route or bound to it.
    for (const QString& device : {u"-"_s, u"lan0"_s})
        ASSERT_TRUE(reaches(otherAccount, device, u"udp"_s, beyond6, 80, router))
            << device.toStdString();

    Client control;
    Client watcher;
    ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher));
    EXPECT_EQ(wayTo(router), u"lan0"_s);
    for (const QString& device : {u"-"_s, u"lan0"_s}) {
        EXPECT_FALSE(reaches(otherAccount, device, u"udp"_s, beyond6, 80, router))
            << device.toStdString();
        EXPECT_FALSE(reaches(0, device, u"tcp"_s, beyond6, 80, router)) << device.toStdString();
    }
    // The core's own traffic goes as it is sent.
    EXPECT_TRUE(reaches(coreUid_, u"lan0"_s, u"udp"_s, beyond6, 80, router));
}

// After a reboot a kept-on tunnel is closed before any network comes up: the
// boot step writes the table from the kept start alone, and the service,
// started with the network, brings the tunnel up. The network's own routes
// are still taken meanwhile: the kernel checks their gateways through the
// policy rules, which the step therefore leaves to the service.
TEST_F(TunnelServiceTest, AKeptOnTunnelIsClosedFromBootBeforeAnyNetwork) {
    ASSERT_NO_FATAL_FAILURE(leaveAKeptOnTunnel());
    // The machine starts anew: nothing of the service is in the kernel.
    ASSERT_TRUE(nft({u"flush"_s, u"ruleset"_s}));
    PolicyRoutes::remove(plan, [this](const QStringList& arguments) { return inside(arguments); });
    ASSERT_TRUE(inside({u"link"_s, u"del"_s, u"dev"_s, plan.tunName}));
    ASSERT_FALSE(ourRulesLeft());

    const auto bootStep = [this] {
        QProcess step;
        step.setProcessChannelMode(QProcess::ForwardedChannels);
        step.start(ip_, {u"netns"_s, u"exec"_s, ns_, QStringLiteral(VESK_TUNNELD),
                         u"--close-kept"_s, u"--state"_s, state_});
        return step.waitForFinished(30000) && step.exitStatus() == QProcess::NormalExit &&
               step.exitCode() == 0;
    };
    ASSERT_TRUE(bootStep());
    EXPECT_TRUE(tableLeft());
    EXPECT_EQ(corePid(), 0);

    // The network comes up, its default routes with it; nothing leaves.
    ASSERT_NO_FATAL_FAILURE(addLanWithAHostBeyond());
    for (const QString& device : {u"-"_s, u"lan0"_s}) {
        EXPECT_FALSE(reaches(otherAccount, device, u"tcp"_s, beyond, 80)) << device.toStdString();
        EXPECT_FALSE(reaches(otherAccount, device, u"tcp"_s, beyond6, 80)) << device.toStdString();
        EXPECT_FALSE(reaches(otherAccount, device, u"udp"_s, lanResolver, 53))
            << device.toStdString();
    }

    // The service, started with the network, brings the tunnel up.
    startService();
    ASSERT_NO_FATAL_FAILURE(expectConnected());
    EXPECT_EQ(wayTo(publicAddress), plan.tunName);
    EXPECT_EQ(wayTo(lanHost), u"lan0"_s);

    // Stopped by the user, nothing is kept: the next boot closes nothing.
    Client control;
    ASSERT_TRUE(control.open(socket_));
    EXPECT_EQ(control.request({{u"op"_s, u"stop"_s}}).value(u"ok"), true);
    EXPECT_TRUE(waitFor([this] { return !interfaceUp(); }));
    service_.terminate();
    ASSERT_TRUE(service_.waitForFinished(5000));
    ASSERT_TRUE(bootStep());
    EXPECT_FALSE(tableLeft());
    EXPECT_FALSE(ourRulesLeft());
    EXPECT_EQ(wayTo(publicAddress), u"lan0"_s);
}

TEST_F(TunnelServiceTest, GivesTheTunnelLinkTheResolverWhereResolvedRunsAndPutsItBack) {
    const QString daemon = QStandardPaths::findExecutable(u"dbus-daemon"_s);
    if (daemon.isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    // A bus of the test's own with a stand-in for systemd-resolved on it,
    // given to the service as its system bus.
    const QString socket = root_.filePath(u"bus"_s);
    const QString address = u"unix:path="_s + socket;
    QProcess bus;
    bus.start(daemon, {u"--session"_s, u"--nofork"_s, u"--address="_s + address});
    ASSERT_TRUE(waitFor([&] { return QFile::exists(socket); }));
    const QString record = root_.filePath(u"resolved.txt"_s);
    const auto calls = [&record] {
        QFile file(record);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n')
                                              : QStringList{};
    };
    QProcess resolved;
    resolved.start(QStringLiteral(VESK_FAKE_CORE), {u"--fake-resolved"_s, address, record});
    ASSERT_TRUE(waitFor([&] { return calls().contains(u"ready"_s); }));

    // resolved's file of every link's servers, the tunnel's among them.
    const QString resolvedFile = root_.filePath(u"resolved-resolv.conf"_s);
    QFile upstream(resolvedFile);
    ASSERT_TRUE(upstream.open(QIODevice::WriteOnly));
    upstream.write(
        "# managed by resolved\nnameserver 198.18.0.2\nnameserver 192.168.77.1\n"
        "nameserver 127.0.0.53\nsearch lan\noptions edns0\n");
    upstream.close();

    // The unit as systemd would start the service from it, with this test's
    // program and state folder.
    const QString unitFile = root_.filePath(u"vesk-tunneld.service"_s);
    QFile unit(unitFile);
    ASSERT_TRUE(unit.open(QIODevice::WriteOnly));
    unit.write(ServiceInstall::serviceUnit(core_, 0)
                   .replace(ServiceInstall::installedProgram(), QStringLiteral(VESK_TUNNELD))
                   .replace(ServiceInstall::defaultStateFolder(), state_)
                   .toUtf8());
    unit.close();

    service_.kill();
    ASSERT_TRUE(service_.waitForFinished(5000));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, address);
    environment.insert(u"VESK_FAKE_RESOLVED_FILE"_s, resolvedFile);
    environment.insert(u"VESK_FAKE_UNIT"_s, unitFile);
    service_.setProcessEnvironment(environment);
    startService();

    Client control;
    Client watcher;
    ASSERT_TRUE(control.open(socket_) && watcher.open(socket_));
    watcher.request({{u"op"_s, u"watch"_s}});
    ASSERT_EQ(control.request(startRequest(quelt::ForeignConfig::build(twoKeys()))).value(u"ok"),
              true);
    ASSERT_EQ(watcher.statusesUntil(3), (QList<int>{2, 3}));
    const QString index = QString::fromLatin1(
        shown({u"-o"_s, u"link"_s, u"show"_s, u"dev"_s, plan.tunName}).split(':').value(0));
    ASSERT_FALSE(index.isEmpty());
    // The tunnel's peer address: queries to it reach the core.
    const QStringList set{u"SetLinkDNS "_s + index + u" 2:198.18.0.2"_s,
                          u"SetLinkDomains "_s + index + u" .:true"_s,
                          u"SetLinkDefaultRoute "_s + index + u" true"_s};
    EXPECT_TRUE(waitFor([&] {
        const QStringList seen = calls();
        return std::ranges::all_of(set, [&](const QString& c) { return seen.contains(c); });
    })) << calls().join(u" | "_s).toStdString();

    // The core's own lookups go to the network's servers, never to the
    // stub, whose answers would come through the tunnel, that is, the core.
    QFile seen(received_ + u"/resolv.conf"_s);
    ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
    EXPECT_EQ(seen.readAll(), "nameserver 192.168.77.1\noptions edns0\n");
    // The system's own file is left as it was.
    QFile system(u"/etc/resolv.conf"_s);
    if (system.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(system.readAll().contains("192.168.77.1"));
    }

    EXPECT_EQ(control.request({{u"op"_s, u"stop"_s}}).value(u"ok"), true);
    EXPECT_EQ(watcher.statusesUntil(1), (QList<int>{5, 1}));
    EXPECT_TRUE(calls().contains(u"RevertLink "_s + index)) << calls().join(u" | "_s).toStdString();

    resolved.kill();
    resolved.waitForFinished(3000);
    bus.kill();
    bus.waitForFinished(3000);
}

}  // namespace
}  // namespace vesk::tunnel
