// The tunnel service run for real: in a network namespace of its own, with
// the fake core, spoken to over its socket like the application speaks to it.
#include "RunningProgram.h"
#include "TestSupport.h"

#include "PolicyRoutes.h"
#include "core/ForeignConfig.h"
#include "links/ShareKey.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>

namespace vesk::tunnel {
namespace {

using namespace Qt::StringLiterals;

constexpr uid_t nobody = 65534;
const RoutePlan plan = PolicyRoutes::standardPlan();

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

class TunnelServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: the service runs in a network namespace of its own";
        ip_ = PolicyRoutes::ipProgram();
        if (ip_.isEmpty()) GTEST_SKIP() << "no ip program (iproute2)";
        static int counter = 0;
        ns_ = u"vesk-t%1-%2"_s.arg(::getpid()).arg(++counter);
        if (!run({u"netns"_s, u"add"_s, ns_}))
            GTEST_SKIP() << "cannot make a network namespace here";
        made_ = true;
        ASSERT_TRUE(inside({u"link"_s, u"set"_s, u"lo"_s, u"up"_s}));

        ASSERT_TRUE(root_.isValid());
        ::chmod(QFile::encodeName(root_.path()).constData(), 0755);
        const QString coreFolder = root_.filePath(u"core"_s);
        ASSERT_TRUE(QDir().mkpath(coreFolder));
        core_ = coreFolder + u"/xray"_s;
        ASSERT_TRUE(QFile::copy(QStringLiteral(VESK_FAKE_CORE), core_));
        ::chmod(QFile::encodeName(core_).constData(), 0755);
        received_ = core_ + u".received"_s;
        ASSERT_TRUE(QDir().mkpath(received_));
        ::chown(QFile::encodeName(received_).constData(), nobody, nobody);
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
        if (made_) run({u"netns"_s, u"del"_s, ns_});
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

    void startService() {
        QFile::remove(socket_);
        service_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        service_.start(
            ip_, {u"netns"_s, u"exec"_s, ns_, QStringLiteral(VESK_FAKE_CORE),
                  u"--open-tun-device"_s, QStringLiteral(VESK_TUNNELD), u"--socket"_s, socket_,
                  u"--state"_s, state_, u"--core"_s, core_, u"--allow-uid"_s, u"0"_s});
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            QLocalSocket probe;
            probe.connectToServer(socket_);
            if (probe.waitForConnected(200)) return;
            QThread::msleep(50);
        }
        FAIL() << "the service did not listen";
    }

    bool interfaceUp() { return inside({u"link"_s, u"show"_s, u"dev"_s, plan.tunName}); }
    bool waitFor(const std::function<bool()>& condition, int timeoutMs = 5000) {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > timeoutMs) return false;
            QThread::msleep(50);
        }
        return true;
    }
    bool ourRulesLeft() {
        return shown({u"-4"_s, u"rule"_s, u"show"_s}).contains(tableText().toLatin1());
    }
    bool ourRoutesLeft() {
        return !shown({u"-4"_s, u"route"_s, u"show"_s, u"table"_s, tableText()})
                    .trimmed()
                    .isEmpty();
    }

    // The pid of the running fake core, found by its program.
    pid_t corePid() { return quelt::test::runningPid(core_); }

    QJsonObject startRequest(const QString& config, const QString& pinned = {}) {
        return {{u"op"_s, u"start"_s},
                {u"options"_s,
                 QJsonObject{{u"config"_s, config}, {u"pinned"_s, pinned}, {u"games"_s, u"0"_s}}}};
    }

    QString ip_;
    QString ns_;
    bool made_ = false;
    QTemporaryDir root_;
    QString core_;
    QString received_;
    QString socket_;
    QString state_;
    QProcess service_;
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
    const QJsonObject started =
        control.request(startRequest(quelt::ForeignConfig::build(keys), keys[0].id));
    ASSERT_EQ(started.value(u"ok"), true) << QJsonDocument(started).toJson().toStdString();
    EXPECT_EQ(watcher.statusesUntil(3), (QList<int>{2, 3}));

    const QJsonObject status = control.request({{u"op"_s, u"status"_s}});
    EXPECT_EQ(status.value(u"status"), 3);
    EXPECT_LT(
        std::abs(status.value(u"connectedDate").toInteger() - QDateTime::currentMSecsSinceEpoch()),
        60000);

    // The system's traffic goes through the tunnel; the core's own does not.
    EXPECT_TRUE(interfaceUp());
    EXPECT_TRUE(shown({u"-4"_s, u"route"_s, u"show"_s, u"table"_s, tableText()})
                    .contains("default dev " + plan.tunName.toLatin1()));
    EXPECT_TRUE(shown({u"-4"_s, u"rule"_s, u"show"_s})
                    .contains("not from all fwmark 0x564b lookup " + tableText().toLatin1()));

    // What reached the core: resolved, pinned, marked, measured, no log file.
    QFile receivedFile(received_ + u"/config.json"_s);
    ASSERT_TRUE(receivedFile.open(QIODevice::ReadOnly));
    const QJsonObject config = QJsonDocument::fromJson(receivedFile.readAll()).object();
    for (const QJsonValue& rule : config.value(u"routing").toObject().value(u"rules").toArray())
        if (rule.toObject().value(u"ruleTag") == u"quelt-main"_s)
            EXPECT_EQ(rule.toObject().value(u"outboundTag"), keys[0].id);
    const QJsonArray outbounds = config.value(u"outbounds").toArray();
    ASSERT_EQ(outbounds.size(), 5);
    EXPECT_EQ(outbounds.at(3).toObject().value(u"protocol"), u"vless"_s);
    EXPECT_TRUE(QJsonDocument(outbounds.at(3).toObject()).toJson().contains(secret.toLatin1()));
    for (const QJsonValue& outbound : outbounds)
        EXPECT_EQ(outbound.toObject()
                      .value(u"streamSettings")
                      .toObject()
                      .value(u"sockopt")
                      .toObject()
                      .value(u"mark"),
                  int(plan.mark));
    EXPECT_TRUE(config.value(u"metrics")
                    .toObject()
                    .value(u"listen")
                    .toString()
                    .startsWith(u"127.0.0.1:"_s));
    EXPECT_FALSE(config.value(u"log").toObject().contains(u"error"));
    EXPECT_EQ(config.value(u"log").toObject().value(u"access"), u"none"_s);

    // The core runs unprivileged, with network administration only.
    QFile identity(received_ + u"/identity.txt"_s);
    ASSERT_TRUE(identity.open(QIODevice::ReadOnly));
    EXPECT_EQ(identity.readAll(), "uid=65534\ncapeff=0000000000001000\nnonewprivs=1\n");

    // The configuration is in no command line and in no file others can read.
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile cmdline(u"/proc/"_s + entry + u"/cmdline"_s);
        if (cmdline.open(QIODevice::ReadOnly))
            EXPECT_FALSE(cmdline.readAll().contains(secret.toLatin1())) << entry.toStdString();
    }
    QDirIterator files(root_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !(st.st_mode & S_IROTH))
            continue;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            EXPECT_FALSE(file.readAll().contains(secret.toLatin1())) << path.toStdString();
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
    EXPECT_TRUE(waitFor([this] { return !interfaceUp(); }));
    EXPECT_FALSE(ourRulesLeft());
    EXPECT_FALSE(ourRoutesLeft());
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
              u"в настройке посторонний вход «socks»"_s);
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"status"), 1);
    EXPECT_FALSE(QFile::exists(received_ + u"/config.json"_s));
    EXPECT_EQ(corePid(), 0);
}

TEST_F(TunnelServiceTest, NeverRoutesThroughAnInterfaceItDidNotGetFromTheCore) {
    // Someone else's interface under the tunnel's name (a veth pair: every
    // kernel has it).
    ASSERT_TRUE(inside({u"link"_s, u"add"_s, plan.tunName, u"type"_s, u"veth"_s, u"peer"_s,
                        u"name"_s, u"vesk-peer"_s}));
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

    const QJsonObject keepOn{{u"tunnelProvider"_s, true},
                             {u"providerBundleIdentifier"_s, u"app.quelt.mac.tunnel"_s},
                             {u"onDemandEnabled"_s, true},
                             {u"onDemandRules"_s, QJsonArray{u"connect"_s}}};
    ASSERT_EQ(control.request({{u"op"_s, u"save"_s}, {u"settings"_s, keepOn}}).value(u"ok"), true);
    const QJsonArray loaded =
        control.request({{u"op"_s, u"load"_s}}).value(u"configurations").toArray();
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded.at(0).toObject().value(u"onDemandEnabled"), true);

    ASSERT_EQ(control.request(startRequest(config)).value(u"ok"), true);
    ASSERT_EQ(watcher.statusesUntil(3), (QList<int>{2, 3}));
    const pid_t first = corePid();
    ::kill(first, SIGKILL);
    EXPECT_EQ(watcher.statusesUntil(3), (QList<int>{2, 3}));
    EXPECT_NE(corePid(), first);
    EXPECT_TRUE(interfaceUp());
}

TEST_F(TunnelServiceTest, ACoreThatNeverComesUpEndsTheStartAlsoWhenKeptOn) {
    Client control;
    Client watcher;
    ASSERT_TRUE(control.open(socket_) && watcher.open(socket_));
    watcher.request({{u"op"_s, u"watch"_s}});
    const QJsonObject keepOn{{u"tunnelProvider"_s, true},
                             {u"providerBundleIdentifier"_s, u"app.quelt.mac.tunnel"_s},
                             {u"onDemandEnabled"_s, true},
                             {u"onDemandRules"_s, QJsonArray{u"connect"_s}}};
    ASSERT_EQ(control.request({{u"op"_s, u"save"_s}, {u"settings"_s, keepOn}}).value(u"ok"), true);
    QFile fail(core_ + u".fail"_s);
    ASSERT_TRUE(fail.open(QIODevice::WriteOnly));
    fail.close();

    ASSERT_EQ(control.request(startRequest(quelt::ForeignConfig::build(twoKeys()))).value(u"ok"),
              true);
    EXPECT_EQ(watcher.statusesUntil(1), (QList<int>{2, 1}));
    // No core is started again.
    QThread::msleep(2500);
    EXPECT_EQ(corePid(), 0);
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"status"), 1);
    EXPECT_FALSE(ourRulesLeft());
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
    // The core dies with the service, and its interface with it; the rules
    // the killed service added are still there.
    EXPECT_TRUE(waitFor([this] { return corePid() == 0 && !interfaceUp(); }));
    EXPECT_TRUE(ourRulesLeft());

    startService();
    EXPECT_FALSE(ourRulesLeft());
    EXPECT_FALSE(ourRoutesLeft());
    EXPECT_FALSE(interfaceUp());
    Client again;
    ASSERT_TRUE(again.open(socket_));
    EXPECT_EQ(again.request({{u"op"_s, u"status"_s}}).value(u"status"), 1);
}

}  // namespace
}  // namespace vesk::tunnel
