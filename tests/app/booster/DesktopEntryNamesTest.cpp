// A desktop entry whose name ends in ".desktop" in any letter case is one:
// the chooser offers it, and the booster names it, finds its program's
// folder, starts it and draws its icon from it.
#include "booster/BoosterArtCache.h"
#include "booster/DesktopGames.h"

#include "DesktopEntry.h"
#include "LinuxProcesses.h"
#include "ProgramChooser.h"

#include "booster/BoosterCustomGame.h"

#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

using namespace vesk;
using namespace Qt::StringLiterals;

using quelt::test::writeFile;

// Follows one desktop entry through the code that has to recognise it. The first test puts bare
// paths to the name check, with no file behind them. The second writes an entry, its program and
// its icon to a temporary folder, then asks in turn for the chooser's offer, the shown name, the
// program's folder, the command and the drawn icon. The last covers entries and a plain program
// for which no folder is given, and which reason comes back.
TEST(DesktopEntryNames, AnyLetterCaseOfTheEnding) {
    const struct {
        const char* name;
        bool entry;
    } names[] = {
        {"game.desktop", true},      {"Game.DESKTOP", true}, {"game.Desktop", true},
        {"game.desktop.txt", false}, {"desktop", false},     {"game.desktopx", false},
    };
    for (const auto& n : names)
        EXPECT_EQ(platform::DesktopEntry::isEntryPath(u"/apps/"_s + QLatin1String(n.name)), n.entry)
            << n.name;
}

TEST(DesktopEntryNames, AnUpperCaseEntryIsHandledLikeAnyOther) {
    QTemporaryDir dir;
    // The program is really written, because an entry whose Exec leads to no file gets no folder,
    // as the refusals test shows.
    const QString game = writeFile(dir.filePath(u"bin/Quake/quake"_s), "#!/bin/sh\n", true);
    QImage picture(32, 32, QImage::Format_ARGB32);
    // One flat colour lets a single pixel tell whose icon was drawn, whatever size it is drawn at.
    picture.fill(Qt::red);
    const QString iconFile = dir.filePath(u"quake.png"_s);
    ASSERT_TRUE(picture.save(iconFile));

    for (const char* ending : {".desktop", ".DESKTOP", ".Desktop"}) {
        SCOPED_TRACE(ending);
        // Name and Name[ru] differ, so the name check shows which was taken. The program's path
        // stands in quotes with its argument outside them, so the command check covers both the
        // unquoting and the split.
        const QString entry =
            writeFile(dir.filePath(u"apps/Quake"_s + QLatin1String(ending)),
                      "[Desktop Entry]\nType=Application\nName=Quake\n"
                      "Name[ru]=Квейк\nExec=\"" +
                          game.toUtf8() + "\" --full\nIcon=" + iconFile.toUtf8() + "\n",
                      false);
        EXPECT_TRUE(platform::ProgramChooser::offered(entry));
        EXPECT_EQ(DesktopGames::displayName(entry), u"Квейк"_s);
        const auto folder = DesktopGames::programFolder(entry);
        ASSERT_TRUE(folder.has_value());
        // absolutePath() ends without a slash while programFolder ends with one, hence the added
        // character: the entry lies in apps/, the answer is bin/Quake/.
        EXPECT_EQ(*folder, QFileInfo(game).absolutePath() + u'/')
            << "the folder of the entry's program, not of the entry";

        const auto command =
            platform::LinuxProcesses::command(quelt::FoundGame::Launch::app(entry, {}));
        ASSERT_TRUE(command.has_value());
        EXPECT_EQ(command->program, game);
        EXPECT_EQ(command->arguments, QStringList{u"--full"_s});

        const QString root = dir.filePath(u"cache"_s);
        const quelt::BoosterCustomGame own{quelt::BoosterCustomGame::idFor(entry), u"Квейк"_s,
                                           entry};
        const auto icon = BoosterArtCache::icon(root, own);
        ASSERT_TRUE(icon.has_value());
        const QImage drawn(*icon);
        ASSERT_FALSE(drawn.isNull());
        // The centre is sampled, since edges may be blended or left clear when an icon is scaled.
        EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2), QColor(Qt::red))
            << "drawn from the entry's own icon";
    }
}

// An own game in a shared folder is refused as such; one whose program
// cannot be found is refused as unknown.
TEST(DesktopEntryNames, RefusalsSayWhy) {
    QTemporaryDir dir;
    const QString gone =
        writeFile(dir.filePath(u"apps/gone.DESKTOP"_s),
                  "[Desktop Entry]\nType=Application\nExec=/nonexistent/x\n", false);
    EXPECT_EQ(DesktopGames::programFolder(gone), std::unexpected(DesktopGames::NoFolder::unknown));
    EXPECT_EQ(DesktopGames::programFolder(u"/usr/bin/true"_s),
              std::unexpected(DesktopGames::NoFolder::shared));
    // The bare name sh still leads to a program, but one lying among the system's others, so the
    // answer is shared and not unknown.
    const QString shared = writeFile(dir.filePath(u"apps/shell.Desktop"_s),
                                     "[Desktop Entry]\nType=Application\nExec=sh -c true\n", false);
    EXPECT_EQ(DesktopGames::programFolder(shared), std::unexpected(DesktopGames::NoFolder::shared));
}
