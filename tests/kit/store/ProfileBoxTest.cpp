/*
 * Checks ProfileBox against real files under a temporary folder: the profile text has profile.json
 * to itself, while the pin, the games switch and the bypass lists go through settings.json beside
 * it. The fixture points AppGroup at a new directory before each test and resets it afterwards,
 * because the calls under test are static and would otherwise carry the root over. Some tests go
 * through the setters and getters alone; others put bytes or folders on disk first, to fix how
 * ProfileBox reads and fails.
 */
#include "store/ProfileBox.h"

#include "core/BypassSites.h"
#include "store/AppGroup.h"
#include "store/SharedBox.h"

#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace quelt;
using namespace Qt::StringLiterals;

namespace {

class ProfileBoxTest : public ::testing::Test {
protected:
    void SetUp() override { AppGroup::setRoot(dir.path()); }
    void TearDown() override { AppGroup::setRoot(std::nullopt); }

    QString filePath() const { return dir.filePath(u"group.app.quelt.mobile/profile.json"_s); }
    // container() is called for its effect: it creates the group folder, which QFile would not do.
    // ASSERT_TRUE returns from this helper only, so the calling test runs on after a failed open.
    void writeRaw(const QByteArray& bytes) {
        AppGroup::container();
        QFile file(filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // Gives the permission bits alone: an st_mode of 0100600 becomes 0600. A failed stat gives 0,
    // so a missing file can never pass as 0600.
    static unsigned mode(const QString& path) {
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
        return unsigned(info.st_mode & 0777);
    }

    // googletest builds a new fixture for each test, so each starts with an empty folder, which is
    // deleted after TearDown has run.
    QTemporaryDir dir;
};

}  // namespace

TEST_F(ProfileBoxTest, FileRoundTripIsPrivate) {
    EXPECT_FALSE(ProfileBox::exists());
    EXPECT_EQ(ProfileBox::url(), QUrl::fromLocalFile(filePath()));
    const QString text = QString::fromUtf8("{\"title\":\"Моя настройка\"}");
    ASSERT_TRUE(ProfileBox::write(text).has_value());
    EXPECT_TRUE(ProfileBox::exists());
    EXPECT_EQ(ProfileBox::read(), text);
    EXPECT_EQ(mode(filePath()), 0600u);

    // The second text is shorter than the first, so a write that left the old tail in place would
    // show here, as would one that loosened the mode on replacing.
    ASSERT_TRUE(ProfileBox::write(u"second"_s).has_value());
    EXPECT_EQ(ProfileBox::read(), u"second"_s);
    EXPECT_EQ(mode(filePath()), 0600u);
}

TEST_F(ProfileBoxTest, MissingEmptyOrBrokenFileReadsAsEmpty) {
    EXPECT_EQ(ProfileBox::read(), std::unexpected(ProfileBox::Failure::empty()));
    writeRaw({});
    EXPECT_TRUE(ProfileBox::exists()) << "exists() tells an empty file from a missing one";
    EXPECT_EQ(ProfileBox::read(), std::unexpected(ProfileBox::Failure::empty()));
    // The byte 0xff occurs nowhere in valid UTF-8; the whole file then counts as empty instead of
    // being read with replacement characters.
    writeRaw("{\"a\":\"\xff\"}");
    EXPECT_EQ(ProfileBox::read(), std::unexpected(ProfileBox::Failure::empty()));
    EXPECT_EQ(ProfileBox::Failure::empty().errorDescription(),
              QString::fromUtf8("настройка не записана"));
}

TEST_F(ProfileBoxTest, ClearRemovesTheFileAndUnpinsButKeepsTheRest) {
    ASSERT_TRUE(ProfileBox::write(u"{}"_s).has_value());
    ProfileBox::setPinnedEntrance(u"de-1"_s);
    ProfileBox::setGamesOn(false);
    ProfileBox::setBypassGroups({u"gov"_s});
    SharedBox::setKeepOn(false);

    ASSERT_TRUE(ProfileBox::clear().has_value());
    EXPECT_FALSE(ProfileBox::exists());
    EXPECT_EQ(ProfileBox::pinnedEntrance(), std::nullopt);
    EXPECT_FALSE(ProfileBox::gamesOn());
    EXPECT_EQ(ProfileBox::bypassGroups(), QStringList{u"gov"_s});
    EXPECT_FALSE(SharedBox::keepOn());

    // With the file already gone, clear() must still drop the pin, so unpinning may not depend on
    // there being a file to remove.
    ProfileBox::setPinnedEntrance(u"de-1"_s);
    ASSERT_TRUE(ProfileBox::clear().has_value()) << "no file is no failure";
    EXPECT_EQ(ProfileBox::pinnedEntrance(), std::nullopt);
}

TEST_F(ProfileBoxTest, WithoutAGroupFolderFileCallsFailWithNoContainer) {
    // A folder cannot be created beneath a regular file whatever rights the test runs with, so
    // container() has nothing to return.
    QFile blocker(dir.filePath(u"blocker"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AppGroup::setRoot(blocker.fileName());
    const auto none = ProfileBox::Failure::noContainer();
    EXPECT_EQ(ProfileBox::url(), std::unexpected(none));
    EXPECT_EQ(ProfileBox::read(), std::unexpected(none));
    EXPECT_EQ(ProfileBox::write(u"x"_s), std::unexpected(ProfileBox::WriteError(none)));
    EXPECT_EQ(ProfileBox::clear(), std::unexpected(ProfileBox::WriteError(none)));
    EXPECT_FALSE(ProfileBox::exists());
    EXPECT_EQ(none.errorDescription(),
              QString::fromUtf8("нет общего контейнера группы group.app.quelt.mobile"));
    // The settings getters have no way to report a failure, so they fall back to the default.
    EXPECT_TRUE(ProfileBox::gamesOn());
}

TEST_F(ProfileBoxTest, WriteErrorOfTheFileSystemIsPassedOn) {
    // A folder where the file should be cannot be replaced by a file.
    ASSERT_TRUE(QDir().mkpath(filePath()));
    const auto written = ProfileBox::write(u"x"_s);
    ASSERT_FALSE(written.has_value());
    // WriteError is a variant: Failure for a missing container, FileError for what the file system
    // refused.
    EXPECT_TRUE(std::holds_alternative<ProfileBox::FileError>(written.error()));
    EXPECT_FALSE(ProfileBox::errorDescription(written.error()).isEmpty());
}

TEST_F(ProfileBoxTest, SettingsKeepTheirTypesAndDefaults) {
    EXPECT_EQ(ProfileBox::pinnedEntrance(), std::nullopt);
    ProfileBox::setPinnedEntrance(u"nl-2"_s);
    EXPECT_EQ(ProfileBox::pinnedEntrance(), u"nl-2"_s);
    ProfileBox::setPinnedEntrance(u""_s);
    EXPECT_EQ(ProfileBox::pinnedEntrance(), std::nullopt);
    ProfileBox::setPinnedEntrance(std::nullopt);
    EXPECT_EQ(ProfileBox::pinnedEntrance(), std::nullopt);

    EXPECT_TRUE(ProfileBox::gamesOn());
    ProfileBox::setGamesOn(false);
    EXPECT_FALSE(ProfileBox::gamesOn());
    ProfileBox::setGamesOn(true);
    EXPECT_TRUE(ProfileBox::gamesOn());

    EXPECT_TRUE(ProfileBox::bypassDomains().isEmpty());
    ProfileBox::setBypassGroups({u"gov"_s, u"nothing"_s});
    ProfileBox::setBypassCustom({u"https://Example.com/x"_s, u"bad"_s, u"mos.ru"_s});
    EXPECT_EQ(ProfileBox::bypassCustom(),
              (QStringList{u"https://Example.com/x"_s, u"bad"_s, u"mos.ru"_s}));
    // The custom list is kept as typed and only cleaned here: the URL is reduced to its lower-case
    // host, while "bad" and the unknown group "nothing" add no domain. The index relies on "gov"
    // being the second group.
    EXPECT_EQ(ProfileBox::bypassDomains(),
              BypassSites::groups()[1].domains + QStringList{u"example.com"_s});
}

// Values written by another program come back through the JSON file.
TEST_F(ProfileBoxTest, ValuesOfAnotherTypeReadAsDefaults) {
    AppGroup::container();
    QFile file(dir.filePath(u"group.app.quelt.mobile/settings.json"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Each key holds a wrong type: text for a boolean, a number for text, a list with one number
    // in it, text for a list. The single 1 voids the whole list, "gov" included.
    file.write(
        R"({"games.on": "no", "entrance.pinned": 5, "bypass.groups": ["gov", 1], "bypass.custom": "a.ru"})");
    // Closing flushes QFile's buffer; without it the getters below could find an empty file.
    file.close();
    EXPECT_TRUE(ProfileBox::gamesOn());
    EXPECT_EQ(ProfileBox::pinnedEntrance(), std::nullopt);
    EXPECT_TRUE(ProfileBox::bypassGroups().isEmpty());
    EXPECT_TRUE(ProfileBox::bypassCustom().isEmpty());
}
