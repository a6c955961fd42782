/*
 * Checks that JsonSettings, a QSettings store kept as JSON, preserves value types on disk and
 * after reopening, and how it treats a broken file and lists of texts. The first test looks at the
 * file's own JSON as well as the values read back, since either side could hide a fault in the
 * other.
 */
#include "base/JsonSettings.h"

#include "TestSupport.h"

#include <QTemporaryDir>

using namespace quelt;

TEST(JsonSettings, KeepsTypesAcrossAReopen) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    // The length is given because the data begins with a zero byte, where a C string would end: 2
    // bytes and the 7 of "profile" make 9.
    const QByteArray bytes("\x00\x01profile", 9);
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1'800'000'000'123, Qt::UTC);
    {
        auto s = JsonSettings::open(path);
        s->setValue("tunnel.keepOn", false);
        s->setValue("booster.lastAt", 12.5);
        s->setValue("count", 3);
        s->setValue("name", QString::fromUtf8("Веск"));
        s->setValue("list", QStringList{"a", "b"});
        s->setValue("profile.v1", bytes);
        s->setValue("when", when);
        // sync() writes the pending values to the file; status() is asked afterwards so that a
        // failed write is noticed here.
        s->sync();
        ASSERT_EQ(s->status(), QSettings::NoError);
    }
    // The file itself holds typed JSON.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(stored.value("tunnel.keepOn"), QJsonValue(false));
    EXPECT_EQ(stored.value("count"), QJsonValue(3));
    EXPECT_EQ(stored.value("booster.lastAt"), QJsonValue(12.5));

    // And reads back typed, through a fresh parse of the file.
    const QVariant count = JsonSettings::fromJson(stored.value("count"));
    // QSettings can share values cached in the process between objects on the same path, so the
    // conversion is also checked on a value parsed from the file. Whole numbers come back as
    // 64-bit integers.
    EXPECT_EQ(count.typeId(), QMetaType::LongLong);
    auto s = JsonSettings::open(path);
    EXPECT_EQ(s->value("tunnel.keepOn").typeId(), QMetaType::Bool);
    // The default is true, so a lost key would fail here instead of passing as false.
    EXPECT_FALSE(s->value("tunnel.keepOn", true).toBool());
    EXPECT_EQ(s->value("booster.lastAt").toDouble(), 12.5);
    EXPECT_EQ(s->value("count").toInt(), 3);
    EXPECT_EQ(s->value("name").toString(), QString::fromUtf8("Веск"));
    EXPECT_EQ(s->value("list").toStringList(), (QStringList{"a", "b"}));
    EXPECT_EQ(s->value("profile.v1").toByteArray(), bytes);
    EXPECT_EQ(s->value("when").toDateTime(), when);
    EXPECT_FALSE(s->contains("missing"));
}

TEST(JsonSettings, AnUnreadableFileIsAFormatError) {
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.json");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{not json");
    f.close();
    // Opening still returns an object for a broken file; the error is reported through status().
    auto s = JsonSettings::open(path);
    EXPECT_EQ(s->status(), QSettings::FormatError);
}

TEST(JsonSettings, TextListsAreReadStrictly) {
    using namespace Qt::StringLiterals;
    const QStringList ab{u"a"_s, u"b"_s};
    EXPECT_EQ(JsonSettings::texts(QVariant(ab)), ab);
    // Read back from a file, a list of texts is a QVariantList of strings.
    EXPECT_EQ(JsonSettings::texts(QVariantList{u"a"_s, u"b"_s}), ab);
    EXPECT_EQ(JsonSettings::texts(QVariantList{}), QStringList{});
    // One element that is not a string empties the whole list, whereas JsonRead::texts skips such
    // elements. The result looks the same as for a list that was empty.
    EXPECT_EQ(JsonSettings::texts(QVariantList{u"a"_s, qlonglong(7)}), QStringList{});
    // QVariant::toStringList() would turn a single string into a list of one; texts() does not.
    EXPECT_EQ(JsonSettings::texts(QVariant(u"a"_s)), QStringList{});
    EXPECT_EQ(JsonSettings::texts(QVariant()), QStringList{});
}
