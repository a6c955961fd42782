/*
 * Writes real files through the settings, app group and release stash code, then reads back the
 * permission bits of what landed on disk. The fixture sets the umask to 022, under which plain
 * creation gives 0644 files and 0755 folders, so private modes have to come from the writing code.
 * Each test works in its own temporary folder and hands the result to expectPrivate().
 */
#include "TestSupport.h"

#include "base/JsonSettings.h"
#include "releases/ReleaseStash.h"
#include "store/AppGroup.h"
#include "store/ProfileBox.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace quelt;
using namespace Qt::StringLiterals;

namespace {

// Every file the kit writes holds something of the user's (install ids,
// lists, answers fetched with the user's token): 0600 in 0700 folders, even
// under the usual umask that would leave them readable by all.
class FileModes : public testing::Test {
protected:
    void SetUp() override { oldMask_ = ::umask(022); }
    // The umask and the app group root outlive the fixture, so without this a later test in the
    // process would run with this mask and a root in a deleted folder.
    void TearDown() override {
        ::umask(oldMask_);
        AppGroup::setRoot(std::nullopt);
    }

    // The mask drops the file type bits. If stat fails, the zeroed struct gives mode 0, which
    // matches neither expected mode.
    static mode_t modeOf(const QString& path) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        return st.st_mode & 0777;
    }

    // Every file below the folder is 0600; the folder and those below it 0700.
    static void expectPrivate(const QString& folder) {
        EXPECT_EQ(modeOf(folder), mode_t(0700)) << folder.toStdString();
        // Hidden entries are included so that dot files are checked too. The iterator does not
        // yield the folder itself, hence the separate check above.
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        int files = 0;
        while (it.hasNext()) {
            const QString path = it.next();
            const bool dir = QFileInfo(path).isDir();
            files += dir ? 0 : 1;
            EXPECT_EQ(modeOf(path), dir ? mode_t(0700) : mode_t(0600)) << path.toStdString();
        }
        // An empty folder would pass the loop without checking any file.
        EXPECT_GT(files, 0) << folder.toStdString();
    }

    QTemporaryDir temp;

private:
    mode_t oldMask_ = 0;
};

}  // namespace

TEST_F(FileModes, SettingsWrittenThroughTheJsonFormat) {
    const QString folder = temp.filePath(u"settings"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    // The test makes this folder itself and mkpath follows the umask, so it must be narrowed by
    // hand for the folder check to hold.
    ASSERT_TRUE(
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    {
        const auto settings = JsonSettings::open(folder + u"/s.json"_s);
        settings->setValue(u"k"_s, 1);
        settings->sync();
        EXPECT_EQ(settings->status(), QSettings::NoError);
        settings->setValue(u"k"_s, 2);  // a second write replaces the file
    }
    // Checked only after the block has let go of the settings, since the second value has no
    // sync() of its own and QSettings writes pending changes when destroyed.
    expectPrivate(folder);
}

TEST_F(FileModes, TheAppGroupsSettingsAndProfileFile) {
    AppGroup::setRoot(temp.path());
    AppGroup::setValue(u"shared.installID"_s, QVariant(u"id"_s));
    ProfileBox::setBypassCustom({u"example.test"_s});
    ASSERT_TRUE(ProfileBox::write(u"{}"_s));
    const std::optional<QString> container = AppGroup::container();
    ASSERT_TRUE(container);
    expectPrivate(*container);
}

TEST_F(FileModes, TheReleaseStash) {
    // Neither folder of this path exists yet, so the mode checked on the stash's directory is not
    // one set by the test.
    const ReleaseStash stash{temp.filePath(u"caches/releases"_s)};
    stash.write(u"today-mine"_s, u"\"tag\""_s, "{\"ok\":true}",
                QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC));
    expectPrivate(stash.directory());
}
