/*
 * Checks a store on disk that keeps one answer per key as two files: the body in key.json, and a
 * record with the save time and an optional tag in key.meta. An entry needs both, so read gives
 * nullopt for half a pair or a damaged record. The fixture points the store at a folder that
 * doesn't exist yet inside a temporary directory, and can plant or inspect files behind the
 * store's back, such as a body without its record.
 */
#include "releases/ReleaseStash.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace quelt;
using namespace Qt::StringLiterals;

namespace {

const QDateTime someTime = QDateTime::fromMSecsSinceEpoch(1'800'000'000'123, Qt::UTC);

class ReleaseStashFiles : public testing::Test {
protected:
    // Must be declared before stash, whose initializer asks it for the path. It also outlives
    // stash, since members are destroyed in reverse order.
    QTemporaryDir temp;
    ReleaseStash stash{temp.filePath(u"caches/releases"_s)};

    QString path(const QString& name) const { return QDir(stash.directory()).filePath(name); }
    void put(const QString& name, const QByteArray& bytes) {
        QDir().mkpath(stash.directory());
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray content(const QString& name) const {
        QFile file(path(name));
        // The marker tells a file that can't be opened from one that is empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }
};

}  // namespace

TEST_F(ReleaseStashFiles, MakingTouchesNoFileAndWriteReadsBack) {
    EXPECT_FALSE(QDir(stash.directory()).exists());
    EXPECT_EQ(stash.read(u"today-anon"_s), std::nullopt);
    stash.write(u"today-anon"_s, u"\"v1\""_s, "{\"ok\":true}", someTime);
    EXPECT_EQ(stash.read(u"today-anon"_s),
              (ReleaseStash::Entry{u"\"v1\""_s, someTime, "{\"ok\":true}"}));
    EXPECT_EQ(content(u"today-anon.json"_s), QByteArray("{\"ok\":true}"));

    // Writing a key again replaces the whole entry: the old tag is gone, and an empty body still
    // makes an entry. Without a tag the record leaves the key out instead of storing null.
    stash.write(u"today-anon"_s, std::nullopt, QByteArray(), someTime.addSecs(5));
    EXPECT_EQ(stash.read(u"today-anon"_s),
              (ReleaseStash::Entry{std::nullopt, someTime.addSecs(5), {}}));
    EXPECT_EQ(QJsonDocument::fromJson(content(u"today-anon.meta"_s)).object().keys(),
              QStringList{u"savedAt"_s});
}

TEST_F(ReleaseStashFiles, AHalfEntryOrAnUnreadableRecordIsNoEntry) {
    put(u"a.json"_s, "body");
    EXPECT_EQ(stash.read(u"a"_s), std::nullopt);
    put(u"b.meta"_s, R"({"savedAt":5})");
    EXPECT_EQ(stash.read(u"b"_s), std::nullopt);

    struct Case {
        QByteArray meta;
        bool reads;
        std::optional<QString> etag;
    };
    // A null tag reads as no tag, and a tag with a line break is dropped while the rest of the
    // entry is kept. A tag of another type spoils the whole record, as does a missing or textual
    // savedAt.
    const Case cases[] = {
        {R"({"savedAt":1800000000.123,"etag":"x"})", true, u"x"_s},
        {R"({"savedAt":1800000000.123,"etag":null,"extra":[1]})", true, std::nullopt},
        {R"({"savedAt":1800000000.123,"etag":"x\r\nSet-Cookie: a"})", true, std::nullopt},
        {R"({"savedAt":1800000000.123,"etag":5})", false, std::nullopt},
        {R"({"etag":"x"})", false, std::nullopt},
        {R"({"savedAt":"1800000000"})", false, std::nullopt},
        {R"([1800000000])", false, std::nullopt},
        {"not json", false, std::nullopt},
    };
    put(u"c.json"_s, "body");
    for (const Case& c : cases) {
        put(u"c.meta"_s, c.meta);
        const auto entry = stash.read(u"c"_s);
        ASSERT_EQ(entry.has_value(), c.reads) << c.meta.toStdString();
        if (entry) {
            EXPECT_EQ(entry->etag, c.etag) << c.meta.toStdString();
            EXPECT_EQ(entry->savedAt, someTime);
        }
    }
}

TEST_F(ReleaseStashFiles, KeysThatCouldNameAPathAreRefused) {
    for (const QString& key :
         {u""_s, u"../x"_s, u"a/b"_s, u"a.b"_s, u"ключ"_s, QString(129, u'a')}) {
        stash.write(key, std::nullopt, "x", someTime);
        EXPECT_EQ(stash.read(key), std::nullopt) << key.toStdString();
    }
    // This has to come before the write below, which creates the folder. "../x" would have landed
    // in caches/x.json, one level up. Of the lengths tried, 128 characters is taken and 129 is
    // refused.
    EXPECT_FALSE(QDir(stash.directory()).exists());
    EXPECT_FALSE(QFile::exists(temp.filePath(u"caches/x.json"_s)));
    stash.write(QString(128, u'a'), std::nullopt, "x", someTime);
    EXPECT_TRUE(stash.read(QString(128, u'a')));
}

TEST_F(ReleaseStashFiles, ABodyNeverStandsBesideAnotherAnswersTag) {
    stash.write(u"k"_s, u"old"_s, "old body", someTime);
    // The new body cannot be written (a folder stands in its way): the old
    // record goes first, so the key reads as absent, never as the old body
    // with a new tag or the other way round.
    QFile::remove(path(u"k.json"_s));
    // The old body had to go first, since no folder can be made where a file of that name stands.
    QDir().mkpath(path(u"k.json"_s));
    stash.write(u"k"_s, u"new"_s, "new body", someTime.addSecs(1));
    EXPECT_EQ(stash.read(u"k"_s), std::nullopt);
    EXPECT_FALSE(QFile::exists(path(u"k.meta"_s)));
}

TEST_F(ReleaseStashFiles, ATimeThatIsNoTimeWritesNothing) {
    stash.write(u"k"_s, std::nullopt, "x", QDateTime());
    EXPECT_FALSE(QFile::exists(path(u"k.json"_s)));
}

TEST_F(ReleaseStashFiles, ClearRemovesEverythingAndAWriteComesBack) {
    stash.clear();  // no folder yet: nothing happens
    stash.write(u"a"_s, std::nullopt, "1", someTime);
    stash.write(u"b"_s, std::nullopt, "2", someTime);
    stash.clear();
    EXPECT_FALSE(QDir(stash.directory()).exists());
    EXPECT_EQ(stash.read(u"a"_s), std::nullopt);
    // clear removed the folder itself, so this write has to make it again.
    stash.write(u"a"_s, std::nullopt, "3", someTime);
    EXPECT_EQ(stash.read(u"a"_s)->body, QByteArray("3"));
}

TEST(ReleaseStash, EntriesDifferByTimeAndByEmptyTag) {
    const ReleaseStash::Entry a{std::nullopt, someTime, "x"};
    EXPECT_NE(a, (ReleaseStash::Entry{std::nullopt, someTime.addMSecs(1), "x"}));
    EXPECT_NE(a, (ReleaseStash::Entry{u""_s, someTime, "x"}));
}

TEST(ReleaseStash, StandardIsTheReleasesFolderInTheCaches) {
    const auto& standard = ReleaseStash::standard();
    ASSERT_TRUE(standard);
    EXPECT_TRUE(standard->directory().endsWith(u"/releases"_s));
    // Comparing addresses shows that both calls hand out the same object, not an equal copy.
    EXPECT_EQ(&ReleaseStash::standard(), &standard);
}
