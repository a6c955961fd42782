/*
 * Exercises the reading records once they are built: storing and restoring a mark, comparing and
 * hashing texts, and the values derived from records. Restoring is far stricter than reading an
 * answer, since stored JSON must hold the full set of keys with the right types. The later tests
 * feed small hand-made records to the ReadText helpers for progress, grouping by volume, key
 * splitting and path escaping.
 */
#include "vesk/ChapterBody.h"
#include "vesk/ReadItem.h"
#include "vesk/ReadMark.h"
#include "vesk/ReadText.h"

#include "TestSupport.h"

#include <QJsonDocument>

#include <cmath>

using namespace quelt;
using namespace Qt::StringLiterals;

namespace {

// The values are positional, so a change to the order of ReadMark's fields has to be followed
// here. The tests copy this mark and alter single fields.
ReadMark sample() {
    return ReadMark{u"manga"_s,
                    u"berserk"_s,
                    u"Берсерк"_s,
                    u"/api/read/i/c.jpg"_s,
                    u"Манга"_s,
                    u"1-3"_s,
                    3,
                    40,
                    12,
                    2,
                    1'700'000'000'123};
}

}  // namespace

TEST(ReadMark, StoredFormRoundTripsAndNeedsEveryKey) {
    const ReadMark mark = sample();
    const QJsonObject stored = mark.encode();
    EXPECT_EQ(stored.keys(),
              (QStringList{u"at"_s, u"ch"_s, u"cover"_s, u"fresh"_s, u"key"_s, u"name"_s, u"page"_s,
                           u"shelf"_s, u"slug"_s, u"total"_s, u"type"_s}));
    EXPECT_EQ(ReadMark::decode(stored), mark);
    // Through text as an application would keep it.
    const QJsonDocument text = QJsonDocument::fromJson(QJsonDocument(stored).toJson());
    EXPECT_EQ(ReadMark::decode(text.object()), mark);

    ReadMark far = mark;
    // 2^53 + 1 = 9007199254740993 has no exact double, so equality holds only if `at` travels
    // through QJsonValue as a 64-bit integer.
    far.at = (qint64(1) << 53) + 1;
    EXPECT_EQ(ReadMark::decode(far.encode()), far);

    // Even members that ReadParse::mark fills with defaults, such as "total", are required in the
    // stored form.
    for (const QString& key : stored.keys()) {
        QJsonObject missing = stored;
        missing.remove(key);
        EXPECT_FALSE(ReadMark::decode(missing).has_value()) << key.toStdString();
    }
    struct Wrong {
        const char* key;
        QJsonValue value;
    };
    // No value is converted on the way back: the text "3" is refused for `ch`, although
    // ReadParse::mark reads "7" there as 7.
    const Wrong wrongs[] = {
        {"ch", u"3"_s}, {"page", 1.5}, {"shelf", 5}, {"at", QJsonValue::Null}, {"fresh", true}};
    for (const Wrong& w : wrongs) {
        // Starting from a new copy of the good object leaves exactly one fault per case.
        QJsonObject bad = stored;
        bad.insert(QString::fromLatin1(w.key), w.value);
        EXPECT_FALSE(ReadMark::decode(bad).has_value()) << w.key;
    }
    QJsonObject extra = stored;
    extra.insert(u"other"_s, 1);
    EXPECT_EQ(ReadMark::decode(extra), mark);
    EXPECT_FALSE(ReadMark::decode(QJsonValue(u"x"_s)).has_value());
}

TEST(ReadRecords, TextsCompareUnderCanonicalEquivalence) {
    ReadMark composed = sample();
    // U+00E9 and "e" followed by U+0301 are the same character in Unicode's canonical sense but
    // differ unit by unit, so a plain QString comparison would tell them apart.
    composed.name = u"Caf\u00e9"_s;
    ReadMark decomposed = sample();
    decomposed.name = u"Cafe\u0301"_s;
    EXPECT_EQ(composed, decomposed);
    decomposed.name = u"Cafe"_s;
    EXPECT_NE(composed, decomposed);

    // The rule has to reach through the optional `from` and the nested mark, which both differ
    // here in composition alone.
    ReadItem a{.shelf = u"manga"_s, .slug = u"x"_s, .from = u"\u00e9"_s, .mark = composed};
    ReadItem b{.shelf = u"manga"_s, .slug = u"x"_s, .from = u"e\u0301"_s, .mark = sample()};
    b.mark->name = u"Cafe\u0301"_s;
    EXPECT_EQ(a, b);
    b.from.reset();
    EXPECT_NE(a, b);

    // The rating compares as a double, and NaN differs from itself, so such an item is not even
    // equal to itself.
    ReadItem notANumber{.shelf = u"s"_s, .slug = u"x"_s, .rating = std::nan("")};
    EXPECT_FALSE(notANumber == notANumber);

    EXPECT_EQ(ReadBlock::p({{u"\u00e9"_s, true, false}}),
              ReadBlock::p({{u"e\u0301"_s, true, false}}));
    EXPECT_NE(ReadBlock::p({{u"a"_s, true, false}}), ReadBlock::p({{u"a"_s, false, false}}));
    EXPECT_EQ(ReadBlock::hr(), ReadBlock::hr());
    // The kind of block counts as well as its text.
    EXPECT_NE(ReadBlock::h(u"a"_s), ReadBlock::img(u"a"_s));
    EXPECT_EQ((PageImg{u"\u00e9"_s, 1, 2}), (PageImg{u"e\u0301"_s, 1, 2}));
    // Values that compare equal must hash alike under the same seed, or QHash and QSet would miss
    // them.
    EXPECT_EQ(qHash(PageImg{u"\u00e9"_s, 1, 2}, 9), qHash(PageImg{u"e\u0301"_s, 1, 2}, 9));
}

TEST(ReadRecords, DerivedValues) {
    EXPECT_EQ(sample().bookID(), u"manga/berserk"_s);
    EXPECT_EQ((ReadItem{.shelf = u"a"_s, .slug = u"b"_s}).id(), u"a/b"_s);
    EXPECT_TRUE((ReadItem{.type = u"Манхва"_s}).isStrip());
    EXPECT_TRUE((ReadItem{.type = u"Маньхуа"_s}).isStrip());
    // The type is matched with its capital letter; the lower-case spelling does not count.
    EXPECT_FALSE((ReadItem{.type = u"манхва"_s}).isStrip());
    EXPECT_EQ((ReadChapter{.key = u"1-2"_s}).id(), u"1-2"_s);

    struct Ratio {
        qint64 w;
        qint64 h;
        double ratio;
    };
    // Unless both sides are positive the ratio falls back to 2/3, which also avoids dividing by a
    // zero height; 600 by 800 gives 0.75.
    for (const Ratio& r : {Ratio{800, 0, 2.0 / 3.0}, Ratio{0, 600, 2.0 / 3.0},
                           Ratio{600, 800, 0.75}, Ratio{-1, 5, 2.0 / 3.0}})
        EXPECT_EQ((PageImg{u""_s, r.w, r.h}).ratio(), r.ratio) << r.w << "x" << r.h;

    const QList<ReadBlock> blocks{ReadBlock::img(u"a"_s), ReadBlock::hr(), ReadBlock::img(u"b"_s)};
    // A present page list wins over the blocks even when it is empty. Pictures are taken from the
    // blocks, in order, when `pages` is nullopt.
    EXPECT_EQ((ChapterBody{std::nullopt, QList<PageImg>{}, blocks}).pictures(), QStringList{});
    EXPECT_EQ((ChapterBody{std::nullopt, QList<PageImg>{{u"p"_s, 1, 1}}, blocks}).pictures(),
              QStringList{u"p"_s});
    EXPECT_EQ((ChapterBody{std::nullopt, std::nullopt, blocks}).pictures(),
              (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(ChapterBody{}.pictures(), QStringList{});
}

TEST(ReadText, MarkShare) {
    struct Case {
        const char* shelf;
        qint64 ch;
        qint64 total;
        qint64 page;
        qint64 pages;
        double share;
    };
    // The share is (ch - 1 + part) / total, held between 0 and 1. For manga the part is page /
    // pages: (2 + 5/10) / 10 = 0.25. For ranobe the page counts in thousandths and `pages` plays
    // no role: (2 + 5/1000) / 10 = 0.2005. With no pages the part is 0, and a total of 0 or less
    // gives 0.
    const Case cases[] = {
        {"manga", 3, 10, 5, 10, 0.25}, {"ranobe", 3, 10, 5, 10, 0.2005}, {"manga", 3, 0, 5, 10, 0},
        {"manga", 3, 10, 5, 0, 0.2},   {"manga", 12, 10, 0, 0, 1},       {"manga", 0, 10, 0, 0, 0},
        {"manga", 1, -4, 5, 10, 0},    {"ranobe", 1, 1, 1500, 0, 1},
    };
    for (const Case& c : cases) {
        ReadMark mark = sample();
        mark.shelf = QString::fromLatin1(c.shelf);
        mark.ch = c.ch;
        mark.total = c.total;
        mark.page = c.page;
        EXPECT_DOUBLE_EQ(ReadText::markShare(mark, c.pages), c.share) << c.shelf << " " << c.ch;
    }
}

TEST(ReadText, ChaptersKeysAndVolumes) {
    const auto chapter = [](const char* v, const char* n) {
        return ReadChapter{.key = QString::fromLatin1(v) + u'-' + QString::fromLatin1(n),
                           .v = QString::fromLatin1(v),
                           .n = QString::fromLatin1(n)};
    };
    // Volume "1" returns after "2" on purpose: grouping joins neighbours only, so it opens a third
    // group instead of rejoining the first.
    const QList<ReadChapter> chapters{chapter("1", "1"), chapter("1", "2"), chapter("2", "1"),
                                      chapter("1", "3")};
    const auto groups = ReadText::volumes(chapters);
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0], (ReadText::Volume{u"1"_s, {chapters[0], chapters[1]}}));
    EXPECT_EQ(groups[1], (ReadText::Volume{u"2"_s, {chapters[2]}}));
    EXPECT_EQ(groups[2], (ReadText::Volume{u"1"_s, {chapters[3]}}));
    EXPECT_TRUE(ReadText::volumes({}).isEmpty());

    // Number 1 occurs in both volumes here, whereas the numbers 1 to 3 within one volume give
    // false.
    EXPECT_TRUE(ReadText::numberedPerVolume(chapters));
    EXPECT_FALSE(
        ReadText::numberedPerVolume({chapter("1", "1"), chapter("1", "2"), chapter("1", "3")}));
    EXPECT_FALSE(ReadText::numberedPerVolume({}));

    struct Split {
        const char* key;
        const char* v;
        const char* n;
    };
    // The cut falls at the first dash, so "3-12-a" keeps "12-a" whole. Without a dash the text is
    // all `n` and `v` is empty.
    for (const Split& s : {Split{"3-12-a", "3", "12-a"}, Split{"12", "", "12"},
                           Split{"-5", "", "5"}, Split{"", "", ""}, Split{"7-", "7", ""}})
        EXPECT_EQ(ReadText::split(QString::fromLatin1(s.key)),
                  (ReadText::KeyParts{QString::fromLatin1(s.v), QString::fromLatin1(s.n)}))
            << s.key;

    EXPECT_TRUE(ReadText::isOurPicture(u"/api/read/i/1.jpg"));
    // The path has to open the text; finding it inside a full address is not enough.
    EXPECT_FALSE(ReadText::isOurPicture(u"https://x/api/read/i/1.jpg"));
    EXPECT_FALSE(ReadText::isOurPicture(u"/api/img/1"));
}

TEST(ReadText, EscapesPathSegments) {
    struct Case {
        QString text;
        QString escaped;
    };
    // Letters, digits and combining marks of any script shown stay as they are, and so do the
    // signs in the second case. Other characters turn into percent escapes of their UTF-8 bytes,
    // so the emoji gives four. A lone surrogate has no UTF-8 form and is escaped as U+FFFD, EF BF
    // BD.
    const Case cases[] = {
        {u"a b/ц"_s, u"a%20b%2Fц"_s},
        {u"-_.!~*'()"_s, u"-_.!~*'()"_s},
        {u"?#&=+%"_s, u"%3F%23%26%3D%2B%25"_s},
        {u"e\u0301١٢"_s, u"e\u0301١٢"_s},
        {u"😀"_s, u"%F0%9F%98%80"_s},
        {u"Ⅻ"_s, u"Ⅻ"_s},
        {QString(QChar(0xD800)) + u"/"_s, u"%EF%BF%BD%2F"_s},
        {u""_s, u""_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadText::enc(c.text), c.escaped) << c.escaped.toStdString();
}
