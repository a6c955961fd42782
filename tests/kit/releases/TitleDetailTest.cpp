/*
 * Checks how a title's details are read from JSON, built directly and written back. Reading is
 * lenient: a bad id refuses the whole object, while other bad values fall back one by one. The
 * constructor enforces the year bounds itself but leaves lists as given, so filtering genres and
 * shots belongs to decode(). Links go through webLink() on the way in and linkText() on the way
 * out.
 */
#include "releases/TitleDetail.h"

#include "JsonText.h"
#include "TestSupport.h"

using namespace quelt;
using namespace Qt::StringLiterals;
using quelt::test::jsonOf;

namespace {

// Uses EXPECT_TRUE because gtest's ASSERT macros cannot be used in a function that returns a
// value. After a failed read the test goes on with a default title, and the error text is in the
// log.
TitleDetail read(const char* text) {
    auto t = TitleDetail::decode(jsonOf(text));
    EXPECT_TRUE(t) << text << ": " << (t ? "" : t.error().toStdString());
    return t.value_or(TitleDetail{});
}

}  // namespace

TEST(TitleDetail, AnIdAloneGivesEveryDefault) {
    const TitleDetail t = read(R"({"id":7})");
    EXPECT_EQ(t, (TitleDetail(7, {}, {}, ReleaseKind::other, TitleDetail::Status::unknown, 0, 0,
                              std::nullopt, 0, {}, {}, {}, {}, std::nullopt, std::nullopt, false)));
}

TEST(TitleDetail, OnlyAMissingOrNonIntegerIdFails) {
    for (const char* text :
         {R"({})", R"({"id":null})", R"({"id":"7"})", R"({"id":7.5})", "[]", "7"})
        EXPECT_FALSE(TitleDetail::decode(jsonOf(text))) << text;
    // The id only has to be an integer; zero and negative numbers are accepted.
    EXPECT_EQ(read(R"({"id":0})").id, 0);
    EXPECT_EQ(read(R"({"id":-4})").id, -4);
}

TEST(TitleDetail, EachKeyFallsBackOnItsOwn) {
    // Many wrong values sit in one object, so a bad key that stopped the reading or spoiled its
    // neighbours would show up here.
    const TitleDetail t =
        read(R"({"id":1,"name":5,"name_orig":" N ","kind":3,"status":"Ongoing","total":2.5,
        "rating":"9","year":"2001","poster_v":-3,"descr":null,"genres":{},"meta":[],"shots":"1",
        "next_at":"5","url":5,"mine":1})");
    EXPECT_EQ(t.name, QString());
    EXPECT_EQ(t.nameOrig, u" N "_s);  // stored as read
    EXPECT_EQ(t.kind, ReleaseKind::other);
    // Case counts: "Ongoing" is unknown, while "ongoing" is recognised in the next test.
    EXPECT_EQ(t.status, TitleDetail::Status::unknown);
    // The fraction 2.5 is not rounded; it counts as no integer and gives the default.
    EXPECT_EQ(t.total, 0);
    EXPECT_EQ(t.rating, 0);
    EXPECT_EQ(t.year, std::nullopt);
    EXPECT_EQ(t.posterVersion, -3);  // not raised
    EXPECT_TRUE(t.genres.isEmpty());
    EXPECT_TRUE(t.shots.isEmpty());
    EXPECT_EQ(t.nextAt, std::nullopt);
    EXPECT_EQ(t.url, std::nullopt);
    // Only a JSON boolean counts, so the number 1 does not read as true.
    EXPECT_FALSE(t.mine);
}

TEST(TitleDetail, YearGenresShotsAndNextRelease) {
    EXPECT_EQ(read(R"({"id":1,"year":1899})").year, std::nullopt);
    EXPECT_EQ(read(R"({"id":1,"year":2101})").year, std::nullopt);
    EXPECT_EQ(read(R"({"id":1,"year":1900})").year, 1900);
    EXPECT_EQ(read(R"({"id":1,"year":2100})").year, 2100);
    // Empty strings and non-strings are dropped, but a lone space stays because genres are not
    // trimmed.
    EXPECT_EQ(read(R"({"id":1,"genres":["","драма",5," "]})").genres,
              (QStringList{u"драма"_s, u" "_s}));
    // Only integers from 0 to 9 are kept, in their given order.
    EXPECT_EQ(read(R"({"id":1,"shots":[0,3,9,10,-1,"2"]})").shots, (QList<qint64>{0, 3, 9}));
    EXPECT_EQ(read(R"({"id":1,"next_at":0})").nextAt, std::nullopt);
    EXPECT_EQ(read(R"({"id":1,"next_at":-5})").nextAt, std::nullopt);
    // The value is in seconds and may have a fraction: 1.5 becomes 1500 ms. Zero and negative
    // values mean no next release.
    EXPECT_EQ(read(R"({"id":1,"next_at":1.5})").nextAt,
              QDateTime::fromMSecsSinceEpoch(1500, Qt::UTC));
    EXPECT_EQ(read(R"({"id":1,"status":"ongoing"})").status, TitleDetail::Status::ongoing);
    // Each entry is raw JSON with its own quotes, so 3 is tried as a number and not as text.
    for (const char* status : {R"("")", R"("later")", "3"})
        EXPECT_EQ(read((std::string(R"({"id":1,"status":)") + status + "}").c_str()).status,
                  TitleDetail::Status::unknown);
}

TEST(TitleDetail, MadeYearOutsideTheCenturiesIsNone) {
    // The 1900 to 2100 bound also holds without JSON: 2200 is dropped by the constructor.
    const TitleDetail t(1, {}, {}, ReleaseKind::anime, TitleDetail::Status::ended, 0, 0, 2200, 0,
                        {}, {u""_s}, {}, {12, -1}, std::nullopt, std::nullopt, false);
    EXPECT_EQ(t.year, std::nullopt);
    EXPECT_EQ(t.shots, (QList<qint64>{12, -1}));  // only the reader filters
    EXPECT_EQ(t.genres, QStringList{u""_s});
}

TEST(TitleDetail, WebLinkTable) {
    struct Case {
        QString text;
        std::optional<QString> link;
    };
    const Case cases[] = {
        {u" \n HTTPS://example.test/тайтл?a=1 \t"_s,
         u"https://example.test/%D1%82%D0%B0%D0%B9%D1%82%D0%BB?a=1"_s},
        {u"http://example.test"_s, u"http://example.test"_s},
        {u"ftp://example.test/x"_s, std::nullopt},
        {u"mailto:someone@example.test"_s, std::nullopt},
        {u"example.test/page"_s, std::nullopt},
        {u"https:/x"_s, std::nullopt},
        {u"https://"_s, std::nullopt},
        {u"https:///path"_s, std::nullopt},
        {u""_s, std::nullopt},
        {u" \u2028"_s, std::nullopt},
        {u"https://exa mple.test"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto link = TitleDetail::webLink(c.text);
        ASSERT_EQ(link.has_value(), c.link.has_value()) << c.text.toStdString();
        if (link) {
            EXPECT_EQ(TitleDetail::linkText(*link), *c.link) << c.text.toStdString();
        }
    }
}

TEST(TitleDetail, ABadLinkReadsAsNoneAndIsWrittenEmpty) {
    const TitleDetail t = read(R"x({"id":3,"url":"javascript:alert(1)"})x");
    EXPECT_EQ(t.url, std::nullopt);
    // A missing link is written as an empty string, unlike a missing year, whose key is left out
    // altogether.
    EXPECT_EQ(t.encode().value(u"url"_s), QJsonValue(u""_s));
}

TEST(TitleDetail, WrittenAndReadBackIsEqual) {
    // The odd last millisecond shows that the time survives being written in seconds, as
    // 1800000000.001. The second title covers the defaults.
    const TitleDetail titles[] = {
        TitleDetail(42, u"Имя"_s, u"Name"_s, ReleaseKind::show, TitleDetail::Status::unknown, 24,
                    8.75, 2019, 5, u"Описание"_s, {u"драма"_s}, u"meta"_s, {0, 9},
                    QDateTime::fromMSecsSinceEpoch(1'800'000'000'001, Qt::UTC),
                    TitleDetail::webLink(u"https://example.test/a?b=c#d"_s), true),
        read(R"({"id":1})"),
    };
    for (const TitleDetail& t : titles) {
        const QJsonObject written = t.encode();
        EXPECT_EQ(written.contains(u"year"_s), t.year.has_value());
        EXPECT_EQ(written.value(u"status"_s), QJsonValue(rawValue(t.status)));
        // Goes through JSON text and not just the object, so number formatting is part of the
        // round trip.
        const auto back =
            TitleDetail::decode(QJsonDocument::fromJson(QJsonDocument(written).toJson()).object());
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, t);
    }
}
