/*
 * Checks the settings that SharedBox keeps in the group's settings.json, both through its own
 * calls and through the raw JSON. The fixture gives each test an empty root folder; tests then set
 * a value, look at the file with raw(), or overwrite a key with storeRaw() and read it back
 * through SharedBox. The rule throughout is that a value of the wrong type or shape reads as the
 * default, never as a partial or converted value.
 */
#include "store/SharedBox.h"

#include "base/JsonSettings.h"
#include "store/AppGroup.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace quelt;
using namespace Qt::StringLiterals;

namespace {

class SharedBoxTest : public ::testing::Test {
protected:
    void SetUp() override { AppGroup::setRoot(dir.path()); }
    void TearDown() override { AppGroup::setRoot(std::nullopt); }

    QString settingsPath() const { return dir.filePath(u"group.app.quelt.mobile/settings.json"_s); }

    // What another program of the group would have written.
    void storeRaw(const QString& key, const QJsonValue& value) {
        QFile file(settingsPath());
        QJsonObject object;
        if (file.open(QIODevice::ReadOnly))
            object = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        object.insert(key, value);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(object).toJson());
    }
    // A missing or unparsable file gives an empty object.
    QJsonObject raw() const {
        QFile file(settingsPath());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(SharedBoxTest, GroupFolderIsPrivate) {
    SharedBox::setKeepOn(false);
    struct stat info {};
    ASSERT_EQ(
        ::stat(QFile::encodeName(dir.filePath(u"group.app.quelt.mobile"_s)).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(SharedBoxTest, InstallIDNeedsSixteenCharacters) {
    EXPECT_EQ(SharedBox::installID(), std::nullopt);
    SharedBox::setInstallID(u"0123456789abcdef"_s);
    EXPECT_EQ(SharedBox::installID(), u"0123456789abcdef"_s);
    // Fifteen characters, one short of the minimum. The number further down has nineteen digits
    // and is still refused, since it is not text.
    storeRaw(u"shared.installID"_s, u"0123456789abcde"_s);
    EXPECT_EQ(SharedBox::installID(), std::nullopt);
    storeRaw(u"shared.installID"_s, 1234567890123456789.0);
    EXPECT_EQ(SharedBox::installID(), std::nullopt);
    SharedBox::setInstallID(u"0123456789abcdef"_s);
    SharedBox::setInstallID(std::nullopt);
    EXPECT_FALSE(raw().contains(u"shared.installID"_s)) << "no value removes the key";
}

TEST_F(SharedBoxTest, FollowedIsStoredAscendingAndReadOnlyWhenAllIntegers) {
    EXPECT_TRUE(SharedBox::followed().isEmpty());
    // A QSet has no order of its own, so the setter must sort for the file to come out the same
    // each time.
    SharedBox::setFollowed({42, 7, 19});
    EXPECT_EQ(raw().value(u"shared.followed"_s), QJsonValue(QJsonArray{7, 19, 42}));
    EXPECT_EQ(SharedBox::followed(), (QSet<qint64>{7, 19, 42}));

    // One bad element voids the whole list; the valid 7 is not kept.
    storeRaw(u"shared.followed"_s, QJsonArray{7, u"19"_s});
    EXPECT_TRUE(SharedBox::followed().isEmpty());
    // JSON has a single number type, so being an integer must be judged from the value: 7 passes,
    // 1.5 does not.
    storeRaw(u"shared.followed"_s, QJsonArray{7, 1.5});
    EXPECT_TRUE(SharedBox::followed().isEmpty());
    storeRaw(u"shared.followed"_s, u"7"_s);
    EXPECT_TRUE(SharedBox::followed().isEmpty());
}

TEST_F(SharedBoxTest, KeepOnKeepsItsTypeAndDefaultsToTrue) {
    EXPECT_TRUE(SharedBox::keepOn());
    SharedBox::setKeepOn(false);
    EXPECT_EQ(raw().value(u"shared.keepOn"_s), QJsonValue(false));
    EXPECT_FALSE(SharedBox::keepOn());
    storeRaw(u"shared.keepOn"_s, u"false"_s);
    EXPECT_TRUE(SharedBox::keepOn()) << "a text is not a boolean";
    storeRaw(u"shared.keepOn"_s, 0);
    EXPECT_TRUE(SharedBox::keepOn());
}

TEST_F(SharedBoxTest, RunningSetupIsAnyText) {
    EXPECT_EQ(SharedBox::runningSetup(), std::nullopt);
    // Empty text is a value here, distinct from nullopt.
    SharedBox::setRunningSetup(u""_s);
    EXPECT_EQ(SharedBox::runningSetup(), u""_s);
    SharedBox::setRunningSetup(u"abc"_s);
    EXPECT_EQ(SharedBox::runningSetup(), u"abc"_s);
    SharedBox::setRunningSetup(std::nullopt);
    EXPECT_EQ(SharedBox::runningSetup(), std::nullopt);
}

TEST_F(SharedBoxTest, WithoutAGroupFolderReadsDefaultsAndDropsWrites) {
    // A regular file where the group's parent folder should be.
    QFile blocker(dir.filePath(u"blocker"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AppGroup::setRoot(blocker.fileName());
    EXPECT_EQ(AppGroup::container(), std::nullopt);
    // The setters return nothing, so a dropped write shows only on reading back: keepOn() is still
    // true after being set to false.
    SharedBox::setKeepOn(false);
    SharedBox::setInstallID(u"0123456789abcdef"_s);
    EXPECT_TRUE(SharedBox::keepOn());
    EXPECT_EQ(SharedBox::installID(), std::nullopt);
}
