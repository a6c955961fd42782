// A booster model over a scripted connection, scripted processes and
// virtual time, with its settings in a temporary file.
#pragma once

#include "ScriptedConnection.h"

#include "ScriptedProcesses.h"
#include "base/JsonSettings.h"
#include "base/VirtualTime.h"
#include "booster/BoosterModel.h"

#include "TestSupport.h"
#include "Wait.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <atomic>

namespace vesk::test {

using quelt::test::settle;

inline quelt::ServerProfile::Game catalogGame(const QString& id, QStringList process = {}) {
    quelt::ServerProfile::Game g;
    g.id = id;
    g.name = id.toUpper();
    g.process = std::move(process);
    return g;
}

inline quelt::FoundGame installedGame(const QString& id, QStringList folders) {
    quelt::FoundGame f;
    f.id = id;
    f.source = QStringLiteral("app");
    f.launch = quelt::FoundGame::Launch::url(QStringLiteral("steam://rungameid/1"));
    f.folders = std::move(folders);
    return f;
}

class BoosterFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<QSettings> defaults = quelt::JsonSettings::open(dir.filePath("defaults.json"));
    std::shared_ptr<quelt::VirtualTime> time = std::make_shared<quelt::VirtualTime>();
    std::shared_ptr<platform::ScriptedProcesses> processes =
        std::make_shared<platform::ScriptedProcesses>();
    ScriptedConnection conn;
    QList<quelt::FoundGame> installed;
    std::atomic<int> detections = 0;
    int tasks = 0;
    // Whether the model sets its own timer (its firings are never waited for).
    bool runTimer = false;
    std::unique_ptr<BoosterModel> model;
    // The routes the model announced, in order; each is handed to the
    // connection, as the owner hands it.
    QList<GameRoutes> announced;

    BoosterModel::Services services() {
        BoosterModel::Services s;
        s.defaults = defaults.get();
        s.games = std::make_shared<DesktopGames>(processes);
        s.clock = time;
        s.sleeper = time;
        s.detect = [this](const QList<quelt::ServerProfile::Game>&) {
            ++detections;
            return installed;
        };
        s.background = [this](std::function<void()> work) {
            ++tasks;
            work();
        };
        s.cacheRoot = dir.filePath("cache");
        s.artOrigin = QStringLiteral("https://cdn.vesk.test");
        s.send = [](quelt::HttpTransport::Request,
                    quelt::CancelToken) -> QCoro::Task<quelt::HttpTransport::Result> {
            co_return std::unexpected(quelt::HttpTransport::Failure::failed());
        };
        s.runTimer = runTimer;
        return s;
    }

    void setCatalog(QList<quelt::ServerProfile::Game> games) {
        quelt::ServerProfile p;
        p.games = std::move(games);
        conn.profile_ = p;
    }

    void make() {
        announced.clear();
        model = std::make_unique<BoosterModel>(conn, services());
        QObject::connect(model.get(), &BoosterModel::gameRoutesChanged,
                         [this](const GameRoutes& routes) {
                             announced.append(routes);
                             conn.setGameRoutes(routes);
                         });
        settle();
    }
    void pass(bool force = false) {
        model->tick(force);
        settle();
    }
    // One game in the catalogue, installed and played once: the booster's
    // last game, which the popover's card shows. `hero`: its art, if any.
    void playOneGame(const QString& hero = {}) {
        setCatalog({catalogGame(QStringLiteral("cs"), {QStringLiteral("cs2")})});
        installed = {installedGame(QStringLiteral("cs"), {QStringLiteral("/g/cs/")})};
        if (!hero.isEmpty()) installed[0].hero = hero;
        make();
        pass(true);
        ASSERT_TRUE(model->play(QStringLiteral("cs")));
        settle();
    }
};

}  // namespace vesk::test
