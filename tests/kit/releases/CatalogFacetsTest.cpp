/*
 * Tests the genre lists for each kind, and the facets read from JSON: counts by year and genre,
 * posters, and how much of the catalog is known. Decoding cleans the lists entry by entry and
 * gives a section of the wrong shape its default, so only a value that is not an object fails. Two
 * questions are then asked of the facets: whether a part is still being learned, and how many
 * titles a span of years holds.
 */
#include "releases/CatalogFacets.h"
#include "releases/CatalogGenres.h"

#include "JsonText.h"
#include "TestSupport.h"

using namespace quelt;
using quelt::test::jsonOf;

namespace {

// A failed read marks the test as failed and yields empty facets, so the caller's checks can go on
// without touching an empty result.
CatalogFacets facets(const char* text) {
    auto read = CatalogFacets::decode(jsonOf(text));
    EXPECT_TRUE(read.has_value()) << text;
    return read.value_or(CatalogFacets{});
}

using Y = CatalogFacets::Year;
using P = CatalogFacets::Poster;

}  // namespace

TEST(CatalogGenres, ListsPerKind) {
    EXPECT_EQ(CatalogGenres::of(BrowseKind::anime).size(), 26);
    EXPECT_EQ(CatalogGenres::of(BrowseKind::show), CatalogGenres::screen());
    EXPECT_EQ(CatalogGenres::of(BrowseKind::movie), CatalogGenres::screen());
    EXPECT_EQ(CatalogGenres::of(BrowseKind::game).size(), 10);
    // The list for all kinds is the 26 screen genres followed by the game genres not among them:
    // 26 + 10 - 2 = 34. Приключения and Спорт are in both and must appear once.
    const QStringList all = CatalogGenres::of(BrowseKind::all);
    ASSERT_EQ(all.size(), 34);
    EXPECT_EQ(all.mid(0, 26), CatalogGenres::screen());
    EXPECT_EQ(all.mid(26),
              (QStringList{u"Экшен"_qs, u"Инди"_qs, u"RPG"_qs, u"Стратегия"_qs, u"Симулятор"_qs,
                           u"Казуальная"_qs, u"Гонки"_qs, u"MMO"_qs}));
    EXPECT_EQ(all.count(u"Приключения"_qs), 1);
    EXPECT_EQ(all.count(u"Спорт"_qs), 1);
    EXPECT_EQ(CatalogGenres::screen().first(), u"Комедия"_qs);
    EXPECT_EQ(CatalogGenres::screen().last(), u"Вестерн"_qs);
}

TEST(CatalogFacets, CleansYearsAndSortsThemNewestFirst) {
    const auto f = facets(
        R"({"years":[{"year":2019,"count":5},{"year":2021,"count":2},{"year":1850,"count":9},{"year":2020,"count":0},{"year":2021,"count":1},{"year":"2018","count":1},{"year":2017}]})");
    // Dropped are 1850 as out of range, 2020 for its count of 0, 2018 given as text, and 2017 for
    // having no count. The two entries for 2021 both stay and are not added up.
    EXPECT_EQ(f.years, (QList<Y>{{2021, 2}, {2021, 1}, {2019, 5}}));
}

TEST(CatalogFacets, CleansGenresAndPosters) {
    const auto f = facets(R"({"genres":[
        {"name":"","count":3},{"name":"Драма","count":-1},{"name":"Ужасы","count":0},{"name":"Спорт","count":"4"},
        {"name":"Комедия","count":7,"top":[{"id":1,"poster_v":1},{"id":2,"poster_v":0},{"id":3,"poster_v":2},{"id":4,"poster_v":3},{"id":5,"poster_v":4}]},
        {"name":"Меха","count":2,"top":"x"}],
      "top":[{"id":1,"poster_v":1},{"id":2,"poster_v":0},{"id":0,"poster_v":5},{"id":3,"poster_v":2},{"id":4,"poster_v":3},{"id":5,"poster_v":4}]})");
    // An empty name, a negative count and a count given as text each drop the genre. A count of 0
    // stays here, although it drops a year.
    ASSERT_EQ(f.genres.size(), 3);
    EXPECT_EQ(f.genres[0], (CatalogFacets::Genre{u"Ужасы"_qs, 0, {}}));
    // Posters with a poster_v of 0 go first and the list is cut to three after that, leaving ids
    // 1, 3 and 4. Cutting first would leave only 1 and 3.
    EXPECT_EQ(f.genres[1], (CatalogFacets::Genre{u"Комедия"_qs, 7, {{1, 1}, {3, 2}, {4, 3}}}));
    EXPECT_EQ(f.genres[2], (CatalogFacets::Genre{u"Меха"_qs, 2, {}}));
    // The page-wide list follows the same rules, and the entry with id 0 is dropped as well.
    EXPECT_EQ(f.top, (QList<P>{{1, 1}, {3, 2}, {4, 3}}));
}

TEST(CatalogFacets, FitAndKnownTakeDefaults) {
    EXPECT_EQ(facets(R"({"fit":-3})").fit, 0);
    EXPECT_EQ(facets(R"({})").fit, 0);
    EXPECT_EQ(facets(R"({"fit":12})").fit, 12);
    EXPECT_EQ(facets(R"({"fit":1.5})").fit, 0);
    // Without "of" there is no total to measure against, so the other two numbers are discarded
    // too and nothing counts as learning.
    const auto noOf = facets(R"({"known":{"genres":5,"years":6}})");
    EXPECT_EQ(noOf.known, (CatalogFacets::Known{0, 0, 0}));
    EXPECT_FALSE(noOf.learning(&CatalogFacets::Known::genres));
    EXPECT_FALSE(noOf.learning(&CatalogFacets::Known::years));
    EXPECT_EQ(facets(R"({"known":{"genres":5,"years":6,"of":7}})").known,
              (CatalogFacets::Known{5, 6, 7}));
    EXPECT_EQ(facets(R"({"genres":{},"years":5,"top":null,"known":[]})"), CatalogFacets{});
    EXPECT_FALSE(CatalogFacets::decode(jsonOf("[]")).has_value());
}

TEST(CatalogFacets, Learning) {
    CatalogFacets f;
    // A part is learning while it is below nine tenths of the total: 89 of 100 is, 90 and 95 are
    // not. A total that is not positive never counts as learning, as the -1 below shows.
    f.known = {89, 95, 100};
    EXPECT_TRUE(f.learning(&CatalogFacets::Known::genres));
    EXPECT_FALSE(f.learning(&CatalogFacets::Known::years));
    f.known = {90, 90, 100};
    EXPECT_FALSE(f.learning(&CatalogFacets::Known::genres));
    f.known = {0, 0, -1};
    EXPECT_FALSE(f.learning(&CatalogFacets::Known::genres));
}

TEST(CatalogFacets, CountsTitlesOfASpan) {
    CatalogFacets f;
    f.years = {{2020, 5}, {2019, 4}, {2018, 3}};
    // Both ends of the span count: 5 + 4 = 9. The third argument opens the span downwards once it
    // reaches the first year: 2000 is below 2019 and changes nothing, but 2019 lets in 2018 as
    // well, giving 12. The upper end still holds, so 2019 to 2019 with 2025 gives 4 + 3 = 7.
    EXPECT_EQ(f.count(2019, 2020, std::nullopt), 9);
    EXPECT_EQ(f.count(2019, 2020, 2000), 9);
    EXPECT_EQ(f.count(2019, 2020, 2019), 12);
    EXPECT_EQ(f.count(2019, 2019, 2025), 7);
    EXPECT_EQ(CatalogFacets{}.count(1900, 2100, std::nullopt), 0);
    // The sum stops at the largest value, since signed overflow is undefined in C++.
    f.years = {{2020, std::numeric_limits<qint64>::max()}, {2019, 4}};
    EXPECT_EQ(f.count(1900, 2100, std::nullopt), std::numeric_limits<qint64>::max());
}

TEST(CatalogFacets, WrittenFacetsReadBackEqual) {
    const auto f = facets(
        R"({"genres":[{"name":"Драма","count":3,"top":[{"id":1,"poster_v":2}]}],"years":[{"year":2020,"count":5}],"fit":8,"known":{"genres":1,"years":2,"of":3},"top":[{"id":9,"poster_v":9}]})");
    EXPECT_EQ(CatalogFacets::decode(f.encode()), f);
    // QJsonObject returns its keys sorted, so this checks which keys are written and not the order
    // of writing.
    EXPECT_EQ(f.encode().keys(),
              (QStringList{u"fit"_qs, u"genres"_qs, u"known"_qs, u"top"_qs, u"years"_qs}));
}
