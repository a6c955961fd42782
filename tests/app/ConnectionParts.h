// A connection model over scripted parts, for the shell's tests and
// benchmarks: a scripted tunnel and extension activation, a setup store in a
// temporary folder with an in-memory keychain, a service that answers every
// setup fetch with one profile document, an exit check and probes that
// answer at once, all on virtual time. Needs no test framework.
#pragma once

#include "BuildSettings.h"
#include "ScriptedExtensionActivation.h"
#include "ScriptedTunnelPreferences.h"
#include "Wait.h"

#include "base/JsonSettings.h"
#include "base/VirtualTime.h"
#include "connection/ConnectionModel.h"
#include "connection/SecretCache.h"
#include "store/ScriptedSecretBackend.h"
#include "store/SecretBox.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <memory>

namespace vesk::test {

using quelt::test::settle;
using quelt::test::waitFor;

// The service's profile document: two entrances and one for games only,
// whose games balancer falls back to "direct".
inline QByteArray serviceDocument() {
    return R"({"ok":true,"state":"active","title":"Дом","until":1798759800,"refresh_h":12,
        "entrances":[{"id":"de-1","tag":"🇩🇪 Франкфурт","node":"de"},
                     {"id":"fi-1","tag":"🇫🇮 Хельсинки","node":"fi"},
                     {"id":"gm-1","tag":"🇳🇱 Амстердам · игры","node":"nl"}],
        "xray":{"outbounds":[
          {"tag":"de-1","protocol":"vless","settings":{"vnext":[{"address":"de.test","port":443}]}},
          {"tag":"fi-1","protocol":"vless","settings":{"vnext":[{"address":"fi.test","port":443}]}},
          {"tag":"gm-1","protocol":"vless","settings":{"vnext":[{"address":"gm.test","port":443}]}},
          {"tag":"direct","protocol":"freedom","settings":{}}],
         "routing":{"rules":[{"ruleTag":"quelt-main","balancerTag":"M"},
                             {"ruleTag":"quelt-games-proc","balancerTag":"games"}],
                    "balancers":[{"tag":"M","selector":["de-1","fi-1"]},
                                 {"tag":"games","selector":["fi-1","gm-1"],"fallbackTag":"direct"}]}}})";
}

// A setup link of the service's own.
inline QString serviceLink() {
    return QStringLiteral("https://") + quelt::BuildSettings::clipboardHosts().first() +
           QStringLiteral("/sub/Tok3n");
}

class ConnectionParts {
public:
    ConnectionParts() {
        quelt::SecretBox::setBackend(keychain);
        defaults = std::shared_ptr<QSettings>(
            quelt::JsonSettings::open(dir.filePath(QStringLiteral("defaults.json"))));
    }
    ~ConnectionParts() {
        model.reset();
        if (cache) cache->waitForWrites();
        quelt::SecretBox::setBackend(nullptr);
    }
    ConnectionParts(const ConnectionParts&) = delete;
    ConnectionParts& operator=(const ConnectionParts&) = delete;

    ConnectionModel& make() {
        cache = std::make_unique<SecretCache>();
        DesktopProfile::Environment store{
            .defaults = defaults,
            .folder = dir.filePath(QStringLiteral("data/app.quelt.mac")),
            .appVersion = QStringLiteral("1.0.0"),
            .build = QStringLiteral("7"),
            .secrets = cache.get(),
            .clock = time,
            .transport = [this](quelt::HttpTransport::Request request,
                                quelt::CancelToken) -> QCoro::Task<quelt::HttpTransport::Result> {
                fetched.append(request.request.url());
                if (held) {
                    QTimer gate;
                    gate.setSingleShot(true);
                    gate.start(held);
                    co_await gate;
                }
                co_return quelt::HttpTransport::Answer{body, 200, {}};
            },
            .sleeper = time,
            .roads = std::nullopt,
            .installID =
                [] {
                    return std::optional<QString>(
                        QStringLiteral("0123456789abcdef0123456789abcdef"));
                },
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
            .whoami = [this](bool) -> QCoro::Task<std::optional<TunnelExit>> { co_return exit; },
            .ping = [](quelt::XrayConfig::ProbeTarget, double) -> QCoro::Task<std::optional<int>> {
                co_return 35;
            },
            .openURL = [this](const QUrl& url) { opened.append(url); },
            .timeZone = QTimeZone("Europe/Moscow"),
        };
        model = std::make_unique<ConnectionModel>(
            std::make_unique<DesktopTunnel>(
                preferences,
                realActivation ? realActivation
                               : std::shared_ptr<platform::ExtensionActivation>(activation),
                time),
            std::make_unique<DesktopProfile>(store), env);
        settle();
        return *model;
    }

    // Stores the service's own setup through the model, as the panel does.
    bool addSetup(const QString& link = serviceLink()) {
        bool ok = false;
        bool done = false;
        model->setup()->take(link, false, [&](bool result) {
            ok = result;
            done = true;
        });
        waitFor([&] { return done; });
        return ok;
    }

    // Connects and brings the scripted tunnel up; the exit check answers `exit`.
    void connectUp() {
        model->connect();
        activation->finish();
        settle();
        session().setStatus(platform::TunnelSession::connecting);
        session().setStatus(platform::TunnelSession::connected);
        settle();
    }

    // The core reports that games go through `entrance`, alive at `ms`.
    void gamesThrough(const QString& entrance, int ms) {
        EntranceHealth health;
        health.alive = true;
        health.ms = ms;
        health.tried = 1;
        model->take(CoreObservation{{{entrance, health}}, {{QStringLiteral("games"), entrance}}});
        settle();
    }

    // The session of the configuration the controller uses.
    platform::ScriptedTunnelSession& session() {
        return preferences->saved().isEmpty() ? preferences->made().first()->scripted()
                                              : preferences->saved().first()->scripted();
    }

    QTemporaryDir dir;
    std::shared_ptr<quelt::ScriptedSecretBackend> keychain =
        std::make_shared<quelt::ScriptedSecretBackend>();
    std::shared_ptr<QSettings> defaults;
    std::unique_ptr<SecretCache> cache;
    std::shared_ptr<quelt::VirtualTime> time =
        std::make_shared<quelt::VirtualTime>(QDateTime::fromSecsSinceEpoch(1'790'000'000, Qt::UTC));
    std::shared_ptr<platform::ScriptedTunnelPreferences> preferences =
        std::make_shared<platform::ScriptedTunnelPreferences>();
    std::shared_ptr<platform::ScriptedExtensionActivation> activation =
        std::make_shared<platform::ScriptedExtensionActivation>();
    // Set before make(): the activation the tunnel uses in place of the
    // scripted one.
    std::shared_ptr<platform::ExtensionActivation> realActivation;
    QByteArray body = serviceDocument();
    // Milliseconds every fetch waits before its answer (0: none).
    int held = 0;
    QList<QUrl> fetched;
    QList<QUrl> opened;
    std::optional<TunnelExit> exit = TunnelExit{QStringLiteral("de"), 42};
    std::unique_ptr<ConnectionModel> model;
};

}  // namespace vesk::test
