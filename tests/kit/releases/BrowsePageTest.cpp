/*
 * Tests how browse rows and pages are read from JSON and written back, and how the kind and mode
 * selectors map to their raw text. A row survives a bad optional field by taking that field's
 * default, and only an unusable title_id rejects it; a page then leaves such a row out and keeps
 * the others. The bool given to the row decoder chooses between name and name_orig. Encoded values
 * are decoded again and compared whole, so reading and writing have to change together.
 */
#include "releases/BrowseKind.h"
#include "releases/BrowseMode.h"
#include "releases/BrowsePage.h"
#include "releases/ReleaseEvent.h"

#include "JsonText.h"
#include "TestSupport.h"

using namespace quelt;
using quelt::test::jsonOf;

TEST(BrowseRow, ReadsEachFieldLeniently) {
    struct Case {
        const char* json;
        BrowseRow row;
    };
    const auto at = [](double s) { return releaseTime(s); };
    // The second case fills every field and so shows the constructor's order: title_id, name,
    // kind, at, rating, year, poster_v, descr, mine. The first case shows the default of each. An
    // id of 5.0 reads as 5, since JSON does not tell whole numbers from fractional ones by type.
    const Case cases[] = {
        {R"({"title_id":5})",
         BrowseRow(5, {}, ReleaseKind::other, std::nullopt, 0, std::nullopt, 0, {}, false)},
        {R"({"title_id":5.0,"name":"Имя","kind":"anime","at":1.5,"rating":7.5,"year":2020,"poster_v":3,"descr":"d","mine":true})",
         BrowseRow(5, u"Имя"_qs, ReleaseKind::anime, at(1.5), 7.5, 2020, 3, u"d"_qs, true)},
        // Wrong types give the defaults: a rating as text, a fractional year,
        // "mine" as 1, a kind as a number, a name as a number.
        {R"({"title_id":5,"name":7,"kind":3,"rating":"7.5","year":2020.5,"mine":1,"poster_v":"2","descr":null})",
         BrowseRow(5, {}, ReleaseKind::other, std::nullopt, 0, std::nullopt, 0, {}, false)},
        {R"({"title_id":5,"kind":"Anime"})",
         BrowseRow(5, {}, ReleaseKind::other, std::nullopt, 0, std::nullopt, 0, {}, false)},
        // "at" is seconds since 1970, only when above 0.
        {R"({"title_id":5,"at":1765400000})",
         BrowseRow(5, {}, ReleaseKind::other, at(1765400000), 0, std::nullopt, 0, {}, false)},
        {R"({"title_id":5,"at":0})",
         BrowseRow(5, {}, ReleaseKind::other, std::nullopt, 0, std::nullopt, 0, {}, false)},
        {R"({"title_id":5,"at":-5})",
         BrowseRow(5, {}, ReleaseKind::other, std::nullopt, 0, std::nullopt, 0, {}, false)},
        {R"({"title_id":5,"at":"1765400000"})",
         BrowseRow(5, {}, ReleaseKind::other, std::nullopt, 0, std::nullopt, 0, {}, false)},
        {R"({"title_id":5,"at":1e300})",
         BrowseRow(5, {}, ReleaseKind::other, std::nullopt, 0, std::nullopt, 0, {}, false)},
        // Ratings within 0 to 10 only; years within 1900 to 2100 only.
        {R"({"title_id":5,"rating":10,"year":1900})",
         BrowseRow(5, {}, ReleaseKind::other, std::nullopt, 10, 1900, 0, {}, false)},
        {R"({"title_id":5,"rating":10.5,"year":1899})",
         BrowseRow(5, {}, ReleaseKind::other, std::nullopt, 0, std::nullopt, 0, {}, false)},
        {R"({"title_id":5,"rating":-1,"year":2101})",
         BrowseRow(5, {}, ReleaseKind::other, std::nullopt, 0, std::nullopt, 0, {}, false)},
        {R"({"title_id":5,"rating":0,"year":2100,"poster_v":-4})",
         BrowseRow(5, {}, ReleaseKind::other, std::nullopt, 0, 2100, -4, {}, false)},
    };
    for (const auto& c : cases) {
        const auto row = BrowseRow::decode(jsonOf(c.json), false);
        // Stops here on an empty result, since the next line dereferences it.
        ASSERT_TRUE(row.has_value()) << c.json;
        EXPECT_EQ(*row, c.row) << c.json;
    }
    // The id has no default: text, null, a missing key and a fraction each reject the row, as does
    // a value that is not an object.
    for (const char* bad :
         {R"({"title_id":"5"})", R"({})", R"({"title_id":null})", R"({"title_id":5.5})", "[]", "5"})
        EXPECT_FALSE(BrowseRow::decode(jsonOf(bad), false).has_value()) << bad;
}

TEST(BrowseRow, ChoosesTheName) {
    // With true, name_orig wins and is trimmed, so "  Blade \n" becomes "Blade"; with false, name
    // is taken.
    const QJsonValue v = jsonOf(R"({"title_id":1,"name":"Клинок","name_orig":"  Blade \n"})");
    EXPECT_EQ(BrowseRow::decode(v, true)->name, u"Blade"_qs);
    EXPECT_EQ(BrowseRow::decode(v, false)->name, u"Клинок"_qs);
    // A name_orig of spaces only is empty once trimmed, so name is used instead, and name keeps
    // its own spaces.
    EXPECT_EQ(
        BrowseRow::decode(jsonOf(R"({"title_id":1,"name":" Клинок ","name_orig":"  "})"), true)
            ->name,
        u" Клинок "_qs);
    // A name_orig of the wrong type counts as absent rather than rejecting the row.
    EXPECT_EQ(
        BrowseRow::decode(jsonOf(R"({"title_id":1,"name":"Клинок","name_orig":5})"), true)->name,
        u"Клинок"_qs);
}

TEST(BrowseRow, MakerDropsImplausibleYearsOnly) {
    // The constructor checks less than decode does: 1850 lies outside 1900 to 2100 and becomes no
    // year, but a rating of 42 stays, where decode would turn it into 0.
    const BrowseRow row(1, u"x"_qs, ReleaseKind::game, QDateTime(), 42, 1850, 1, {}, false);
    EXPECT_EQ(row.year, std::nullopt);
    EXPECT_EQ(row.rating, 42);
    EXPECT_EQ(row.id(), 1);
}

TEST(BrowseRow, WrittenRowsReadBackEqual) {
    // One row with every field set and one with nothing but its id. The quarter second in the
    // first shows that fractions of a second survive writing.
    const BrowseRow rows[] = {
        BrowseRow(5, u"Имя"_qs, ReleaseKind::show, releaseTime(1765400000.25), 7.5, 2020, 3,
                  u"d"_qs, true),
        BrowseRow(6, {}, ReleaseKind::other, std::nullopt, 0, std::nullopt, 0, {}, false),
    };
    // Reading with true must still find the name: a row holds only the name already chosen, and
    // that is written under "name".
    for (const auto& row : rows) EXPECT_EQ(BrowseRow::decode(row.encode(), true), row);
    const QJsonObject written = rows[1].encode();
    // No time is written as 0, which reads back as no time because only values above 0 count. A
    // missing year has its key left out instead.
    EXPECT_EQ(written.value(u"at"), QJsonValue(0));
    EXPECT_FALSE(written.contains(u"year"));
    EXPECT_FALSE(written.contains(u"name_orig"));
}

TEST(BrowsePage, DropsBadRowsAndKeepsTheRest) {
    const auto page = BrowsePage::decode(
        jsonOf(R"({"rows":[{"title_id":1},{"title_id":"2"},42,{"title_id":3}],"next":40})"), false);
    ASSERT_TRUE(page.has_value());
    // The row with a text id and the bare 42 are gone; ids 1 and 3 keep their order.
    ASSERT_EQ(page->rows.size(), 2);
    EXPECT_EQ(page->rows[0].titleID, 1);
    EXPECT_EQ(page->rows[1].titleID, 3);
    EXPECT_EQ(page->next, 40);

    // Rows that are not a list and a next that is not a whole number count as absent, so each of
    // these equals an empty page. Only a page that is not an object fails, as checked below.
    for (const char* empty :
         {"{}", R"({"rows":"x","next":"y"})", R"({"rows":null,"next":null})", R"({"next":4.5})"}) {
        const auto read = BrowsePage::decode(jsonOf(empty), false);
        ASSERT_TRUE(read.has_value()) << empty;
        EXPECT_EQ(*read, BrowsePage{}) << empty;
    }
    EXPECT_FALSE(BrowsePage::decode(jsonOf("[]"), false).has_value());

    const BrowsePage written{page->rows, std::nullopt};
    EXPECT_FALSE(written.encode().contains(u"next"));
    EXPECT_EQ(BrowsePage::decode(written.encode(), false), written);
    EXPECT_EQ(BrowsePage::decode(page->encode(), false), *page);
}

TEST(BrowseSelectors, RawValues) {
    // Raw text is matched by exact case, which is why a row with the kind "Anime" reads as other.
    EXPECT_EQ(fromRawValue<BrowseKind>(u"anime"), BrowseKind::anime);
    EXPECT_EQ(fromRawValue<BrowseKind>(u"Anime"), std::nullopt);
    EXPECT_EQ(allCases<BrowseKind>(),
              (std::array{BrowseKind::all, BrowseKind::anime, BrowseKind::show, BrowseKind::movie,
                          BrowseKind::game}));
    // The enumerator has an underscore because new is a C++ keyword; its raw text has none.
    EXPECT_EQ(rawValue(BrowseMode::new_), u"new"_qs);
    EXPECT_EQ(allCases<BrowseMode>(),
              (std::array{BrowseMode::pop, BrowseMode::new_, BrowseMode::soon}));
    // Unknown text and values that are not text both give no selector, with no fallback to a first
    // case.
    EXPECT_EQ(browseModeFromJson(QJsonValue(u"soon"_qs)), BrowseMode::soon);
    EXPECT_EQ(browseModeFromJson(QJsonValue(u"later"_qs)), std::nullopt);
    EXPECT_EQ(browseKindFromJson(QJsonValue(3)), std::nullopt);
    EXPECT_EQ(toJson(BrowseKind::game), QJsonValue(u"game"_qs));
}
