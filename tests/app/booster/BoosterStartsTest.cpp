// When a game's start counts, with the desktop's real launcher: real
// programs started in a folder of the test's, the booster's own time
// virtual.
#include "BoosterFixture.h"
#include "TestFiles.h"

#include "LinuxProcesses.h"
#include "booster/BoosterStarts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace vesk;
using namespace vesk::test;

using quelt::test::waitFor;
using quelt::test::writeFile;

namespace {

// Games started by the system's launcher; the running programs the test's
// own list, never this machine's.
class RealLaunches final : public platform::Processes {
public:
    explicit RealLaunches(std::shared_ptr<platform::ScriptedProcesses> listed)
        : listed_(std::move(listed)) {}
    QStringList running() const override { return listed_->running(); }
    std::expected<platform::Launcher, platform::LaunchFailure> start(
        const quelt::FoundGame::Launch& launch, Verdict verdict) override {
        return system_.start(launch, std::move(verdict));
    }

private:
    std::shared_ptr<platform::ScriptedProcesses> listed_;
    platform::LinuxProcesses system_;
};

class BoosterStartsReal : public BoosterFixture {
protected:
    void SetUp() override {
        setCatalog({catalogGame("cs", {"cs2"})});
        conn.phase_ = BoosterConnection::Phase::off;
    }
    void makeWithRealLaunches() {
        BoosterModel::Services s = services();
        s.games = std::make_shared<DesktopGames>(std::make_shared<RealLaunches>(processes));
        model = std::make_unique<BoosterModel>(conn, s);
        settle();
    }
    // The process the program wrote its id to, once it wrote it.
    static pid_t pidIn(const QString& file) {
        pid_t pid = 0;
        waitFor(
            [&] {
                QFile f(file);
                if (f.open(QIODevice::ReadOnly)) pid = pid_t(f.readAll().trimmed().toInt());
                return pid > 0;
            },
            30000);
        return pid;
    }
    // Ended and reaped: how it ended has been told to the booster by then
    // (the launcher is reaped and answered in one go).
    static bool reaped(pid_t pid) {
        return waitFor([&] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)); },
                       30000);
    }
};

}  // namespace

// A game's own program is its start: remembered the moment it is handed to
// the system, and its end with an error, however late, is no failure. A
// launcher that hands the game over (flatpak) and fails within its hand-over
// failed the game: said in Russian, nothing remembered. One that stays past
// its hand-over stays with its game: a start, remembered as asked for, and
// its later error is no failure either.
TEST_F(BoosterStartsReal, AStartCountsAsSoonAsItIsHandedOverUnlessItsLauncherFails) {
    const struct {
        const char* name;
        const char* program;  // the file name of what runs
        bool stays;           // runs until the test ends it, then exits with 1
        bool rememberedAtOnce;
        std::optional<const char*> failure;
    } cases[] = {
        {"a game's program that runs for long and ends with an error", "game.x86_64", true, true,
         std::nullopt},
        {"a game's program that ends with an error at once", "game.x86_64", false, true,
         std::nullopt},
        {"a launcher that hands over and fails", "flatpak", false, false,
         "«CS» не запустилась: программа «flatpak» ответила ошибкой (код 1)."},
        {"a launcher that hands over and stays", "flatpak", true, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString pidFile = folder.filePath("pid");
        const QString stop = folder.filePath("stop");
        QByteArray script = "#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + "'\n";
        if (c.stays) script += "while [ ! -e '" + stop.toUtf8() + "' ]; do sleep 0.05; done\n";
        script += "exit 1\n";
        const QString program = writeFile(folder.filePath(c.program), script, true);
        quelt::FoundGame cs = installedGame("cs", {"/g/cs/"});
        cs.launch = QString(c.program) == "flatpak"
                        ? quelt::FoundGame::Launch::program(program, {"run", "org.example.CS"})
                        : quelt::FoundGame::Launch::program(program, {});
        installed = {cs};
        defaults->remove("booster.last");
        defaults->remove("booster.lastAt");
        makeWithRealLaunches();
        ASSERT_EQ(model->found().size(), 1);

        const QDateTime asked = time->now();
        ASSERT_TRUE(model->play("cs"));
        if (c.rememberedAtOnce) {
            EXPECT_EQ(model->lastID(), "cs") << "remembered at once";
            EXPECT_EQ(defaults->value("booster.last").toString(), "cs");
        } else {
            EXPECT_EQ(model->lastID(), std::nullopt) << "within its launcher's hand-over";
        }
        const pid_t pid = pidIn(pidFile);
        ASSERT_GT(pid, 0) << "the program did not run";
        if (c.stays) {
            time->advance(BoosterStarts::handOverTime + 0.5);
            EXPECT_EQ(model->lastID(), "cs") << "past its hand-over";
            time->advance(3600);  // played for an hour
            QFile(stop).open(QIODevice::WriteOnly);
        }
        ASSERT_TRUE(reaped(pid));
        settle();
        time->advance(BoosterStarts::handOverTime + 0.5);
        settle();
        if (c.failure) {
            ASSERT_TRUE(model->notice().has_value());
            EXPECT_EQ(model->notice()->kind, BoosterModel::Notice::Kind::failed);
            EXPECT_EQ(model->notice()->text, *c.failure);
            EXPECT_EQ(model->lastID(), std::nullopt);
            EXPECT_FALSE(defaults->contains("booster.last"));
        } else {
            EXPECT_FALSE(model->notice().has_value()) << "no failure told after it ran";
            EXPECT_EQ(model->lastID(), "cs");
            EXPECT_EQ(model->lastAt(), asked) << "played when it was asked for";
        }
    }
}
