// The ground the connection model's tests share: one model over scripted
// parts, all on virtual time.
#pragma once

#include "connection/ConnectionModel.h"

#include "BuildSettings.h"
#include "ScriptedExtensionActivation.h"
#include "ScriptedTunnelPreferences.h"
#include "TestSupport.h"
#include "Wait.h"

#include "base/JsonSettings.h"
#include "base/VirtualTime.h"
#include "store/ScriptedSecretBackend.h"
#include "store/SecretBox.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTimer>

using namespace vesk;
using namespace quelt;
using namespace Qt::StringLiterals;
using platform::ScriptedExtensionActivation;
using platform::ScriptedTunnelConfiguration;
using platform::ScriptedTunnelPreferences;
using platform::ScriptedTunnelSession;
using platform::TunnelError;
using Kind = ConnectionModel::PhaseKind;
using Phase = ConnectionModel::Phase;

namespace {

// The service's profile document: three entrances, one reserved for games,
// the second speaking TLS under another name; the games balancer falls back
// to "direct". The end date is 1 January 2027, 01:30 in Moscow (still 31
// December in UTC).
QByteArray document(const QString& note = u"main"_s, bool withConfig = true) {
    // The fragment opens with a comma because it is pasted straight after the entrances array.
    // Leaving it out still gives valid JSON, only without an "xray" member, which is how a setup
    // ends up stored with no configuration. `note` goes in unescaped, so it must hold no quotes or
    // backslashes.
    QByteArray xray = R"(,"xray":{"outbounds":[
        {"tag":"de-1","protocol":"vless","settings":{"vnext":[{"address":"de.test","port":443}]}},
        {"tag":"fi-1","protocol":"vless","settings":{"vnext":[{"address":"fi.test","port":8443}]},
         "streamSettings":{"security":"tls","tlsSettings":{"serverName":"cdn.test"}}},
        {"tag":"gm-1","protocol":"vless","settings":{"vnext":[{"address":"gm.test","port":443}]}},
        {"tag":"direct","protocol":"freedom","settings":{}}],
      "routing":{"rules":[{"ruleTag":"quelt-main","balancerTag":"M"},
                          {"ruleTag":"quelt-games-proc","balancerTag":"games"}],
                 "balancers":[{"tag":"M","selector":["de-1","fi-1"]},
                              {"tag":"games","selector":["fi-1","gm-1"],"fallbackTag":"direct"}]},
      "note":")" + note.toUtf8() +
                      R"("})";
    // The entrance ids repeat the outbound tags of the configuration (de-1, fi-1, gm-1); change
    // them together.
    return R"({"ok":true,"state":"active","title":"Дом","until":1798759800,"refresh_h":12,
        "entrances":[{"id":"de-1","tag":"🇩🇪 Франкфурт","node":"de"},
                     {"id":"fi-1","tag":"🇫🇮 Хельсинки","node":"fi"},
                     {"id":"gm-1","tag":"🇳🇱 Амстердам · игры","node":"nl"}])" +
           (withConfig ? xray : QByteArray()) + "}";
}

// The host comes from the build's own list, which must not be empty.
QString serviceLink() {
    return u"https://"_s + BuildSettings::clipboardHosts().first() + u"/sub/Tok3n"_s;
}
// One key per line; the text after # is the entrance's name.
const QString keysText = u"vless://u@a.test:443?type=ws#Первый\ntrojan://p@b.test:2#Второй"_s;

// Ends each wait at once and reports false only when already cancelled. The setup store gets this
// one while the model sleeps on the virtual clock, so a test that counts seconds never has to
// advance through the store's pauses.
class NoPause final : public Sleeper {
public:
    QCoro::Task<bool> sleep(double, CancelToken cancel) override {
        co_return !cancel.isCancelled();
    }
};

// Answers the setup store's fetches: the next scripted body, else the
// current document; a closed gate holds requests until it opens.
struct FakeService {
    // Each scripted body is used once, in order; after the last one `current` answers.
    QList<QByteArray> script;
    QByteArray current = document();
    int asked = 0;
    QTimer gate;
    bool held = false;

    HttpTransport::Send send() {
        return [this](HttpTransport::Request, CancelToken) -> QCoro::Task<HttpTransport::Result> {
            ++asked;
            // The body is picked before the gate, so changing `script` or `current` while a
            // request is held does not alter its answer.
            const QByteArray body = script.isEmpty() ? current : script.takeFirst();
            if (held) co_await gate;
            co_return HttpTransport::Answer{body, 200, {}};
        };
    }
    // Awaiting a QTimer that is not running does not suspend, so the gate is set going for an hour
    // of real time, far longer than a test lasts.
    void hold() {
        held = true;
        gate.setSingleShot(true);
        gate.start(3'600'000);
    }
    // The zero timeout fires from the event loop, not inside this call: held requests go on only
    // once the test lets events run, for example through waitFor.
    void open() {
        held = false;
        gate.start(0);
    }
};

// One model over a scripted tunnel, a setup store in a temporary folder with
// an in-memory keychain, a scripted service, exit check and probe, all on
// virtual time.
struct ModelRig {
    void setUp() {
        ASSERT_TRUE(dir.isValid());
        SecretBox::setBackend(keychain);
        defaults = std::shared_ptr<QSettings>(JsonSettings::open(dir.filePath(u"defaults.json"_s)));
    }
    // The order matters: the model goes first, while the gates its checks may wait on still exist,
    // and the cache finishes its writes before the keychain behind them is taken away. The cache
    // is null if make() was never called.
    void tearDown() {
        model.reset();
        qDeleteAll(whoamiGates);
        whoamiGates.clear();
        if (cache) cache->waitForWrites();
        SecretBox::setBackend(nullptr);
    }

    // Takes the next entry of `exits`; an empty list means a failed check. The entry is taken
    // after the gate, so a test may fill `exits` while a check is already waiting.
    static QCoro::Task<std::optional<TunnelExit>> fakeWhoami(ModelRig* self, bool any) {
        self->anyExits.append(any);
        if (self->whoamiHeld) {
            // Owned by the rig: the check's coroutine ends inside the timer's signal.
            auto* gate = new QTimer;
            gate->setSingleShot(true);
            self->whoamiGates.append(gate);
            gate->start(3'600'000);
            co_await *gate;
        }
        co_return self->exits.isEmpty() ? std::nullopt : self->exits.takeFirst();
    }
    // Replies only after the test advances virtual time by 0.1 s; a host absent from `pings` gives
    // no answer.
    static QCoro::Task<std::optional<int>> fakePing(ModelRig* self,
                                                    XrayConfig::ProbeTarget target) {
        self->pinged.append(target.host);
        co_await self->time->sleep(0.1);
        co_return self->pings.value(target.host);
    }

    // A second call builds a new model over the same defaults, folder and secret cache, so what
    // was stored stays. `changes` is not reset.
    void make() {
        if (!cache) cache = std::make_unique<SecretCache>();
        DesktopProfile::Environment store{
            .defaults = defaults,
            .folder = dir.filePath(u"data/app.quelt.mac"_s),
            .appVersion = u"1.0.0"_s,
            .build = u"7"_s,
            .secrets = cache.get(),
            .clock = time,
            .transport = service.send(),
            .sleeper = std::make_shared<NoPause>(),
            .roads = std::nullopt,
            .installID =
                [] { return std::optional<QString>(u"0123456789abcdef0123456789abcdef"_s); },
        };
        SecretCache* secrets = cache.get();
        ConnectionModel::Environment env{
            .defaults = defaults,
            .clock = time,
            .sleeper = time,
            .hasStoredLink =
                [secrets] {
                    return secrets->read(QString(DesktopProfile::linkAccount)).has_value();
                },
            .whoami = [this](bool any) { return fakeWhoami(this, any); },
            .ping = [this](XrayConfig::ProbeTarget t,
                           double) { return fakePing(this, std::move(t)); },
            .openURL = [this](const QUrl& url) { opened.append(url); },
            .timeZone = QTimeZone("Europe/Moscow"),
        };
        auto tunnel = std::make_unique<DesktopTunnel>(preferences, activation, time);
        model = std::make_unique<ConnectionModel>(std::move(tunnel),
                                                  std::make_unique<DesktopProfile>(store), env);
        QObject::connect(model.get(), &ConnectionModel::changed, [this] { ++changes; });
    }

    // Stores the service's own setup, or pasted keys.
    void addSetup(const QString& text = serviceLink()) {
        ASSERT_TRUE(test::run(model->setup()->profile().add(text)).has_value());
    }
    // The request is begun first and answered second, then awaited. Without this call a later
    // connect() waits until the test finishes the activation itself.
    void makeReady() {
        auto waiting = model->tunnel().ensureExtension();
        activation->finish(ScriptedExtensionActivation::completed);
        ASSERT_TRUE(test::run(std::move(waiting)));
    }
    // The session of the configuration the controller uses.
    ScriptedTunnelSession& session() {
        // Until a configuration is saved, this is the first one made, so at least one must exist,
        // as after connect().
        return preferences->saved().isEmpty() ? preferences->made().first()->scripted()
                                              : preferences->saved().first()->scripted();
    }
    // Connects and brings the tunnel up with the exit check naming `node`.
    void bringUp(const QString& node = u"de"_s, int ms = 42) {
        // Set before connecting, because the check takes its answer as soon as the connected
        // status arrives.
        exits = {TunnelExit{node, ms}};
        model->connect();
        session().setStatus(platform::TunnelSession::connecting);
        session().setStatus(platform::TunnelSession::connected);
        ASSERT_EQ(model->fullPhase(), Phase::on(TunnelExit{node, ms}));
    }
    // The trailing space in the filter keeps out "stop for a restart", which ends in "start" with
    // nothing after it.
    QStringList starts() const { return preferences->journal().filter(u"start "_s); }
    // Every stop, the user's and a restart's.
    int stops() const {
        // count() matches whole entries, so "stop" does not count the restart's stops and nothing
        // is added twice.
        return int(preferences->journal().count(u"stop"_s) +
                   preferences->journal().count(u"stop for a restart"_s));
    }
    int restartStops() const { return int(preferences->journal().count(u"stop for a restart"_s)); }

    QTemporaryDir dir;
    std::shared_ptr<ScriptedSecretBackend> keychain = std::make_shared<ScriptedSecretBackend>();
    std::shared_ptr<QSettings> defaults;
    std::unique_ptr<SecretCache> cache;
    // About 101 days before the document's "until" (1798759800 − 1790000000 = 8759800 s), so the
    // setup starts out unexpired.
    std::shared_ptr<VirtualTime> time =
        std::make_shared<VirtualTime>(QDateTime::fromSecsSinceEpoch(1'790'000'000, Qt::UTC));
    FakeService service;
    std::shared_ptr<ScriptedTunnelPreferences> preferences =
        std::make_shared<ScriptedTunnelPreferences>();
    std::shared_ptr<ScriptedExtensionActivation> activation =
        std::make_shared<ScriptedExtensionActivation>();
    // Declared after the parts it uses, so it is destroyed before them even without tearDown().
    std::unique_ptr<ConnectionModel> model;

    QList<std::optional<TunnelExit>> exits;
    // One entry per check begun, held ones included, so its size counts the checks.
    QList<bool> anyExits;
    bool whoamiHeld = false;
    // Owned here and deleted in tearDown(); start(0) on one lets its check finish.
    QList<QTimer*> whoamiGates;
    QMap<QString, std::optional<int>> pings;
    QStringList pinged;
    QList<QUrl> opened;
    int changes = 0;
};

// The rig itself is a plain struct, so a table test can build a fresh one for each case, calling
// setUp() and tearDown() by hand.
class ConnectionModelTest : public ::testing::Test, public ModelRig {
protected:
    void SetUp() override { setUp(); }
    void TearDown() override { tearDown(); }
};

}  // namespace
