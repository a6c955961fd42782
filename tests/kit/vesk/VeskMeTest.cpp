/*
 * Turns small JSON answers into account records and checks them field by field, then tests the
 * current-profile lookup on records built by hand. The parsing tests share one helper that reads
 * the text and hands the JSON to the parser. An answer without an account object gives no record
 * at all, while a bad value inside the account only costs that value or that list member.
 */
#include "vesk/VeskMe.h"

#include "TestSupport.h"

using namespace quelt;
using namespace Qt::StringLiterals;

namespace {

// The text has to be well-formed JSON, because value() is taken without a check; an empty result
// therefore means that the parser turned the answer down.
std::optional<VeskMe> me(const char* json) {
    return VeskMe::parse(VeskJSON::fromData(json).value());
}

}  // namespace

TEST(VeskMe, AnswersWithoutAnAccountObjectGiveNothing) {
    for (const char* json :
         {"[]", "{}", R"({"you":{}})", R"({"me":"x"})", R"({"me":[]})", R"({"me":null})", "1"})
        EXPECT_EQ(me(json), std::nullopt) << json;
}

TEST(VeskMe, EmptyAccountTakesDefaults) {
    EXPECT_EQ(me(R"({"me":{}})"), (VeskMe{u""_s, u""_s, std::nullopt, {}, u""_s, false}));
}

TEST(VeskMe, ReadsFieldsLeniently) {
    const auto record = me(R"({"me":{"name":"Аня","state":"active","daysLeft":"3","profile":7,
        "askProfile":"true","profiles":[
          {"id":7,"name":"Дети","color":"#ff0000","main":true,"kid":"2","locked":"true"},
          {"name":"без id"},
          {"id":{"x":1}},
          {},
          "text",
          {"id":"","kid":2.5,"main":1}
        ]}})");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->name, u"Аня"_s);
    EXPECT_EQ(record->state, u"active"_s);
    EXPECT_EQ(record->daysLeft, 3);
    EXPECT_EQ(record->profile, u"7"_s);
    EXPECT_TRUE(record->askProfile);
    // Two of the six members stay, since a profile needs an id that reads as text: a missing id,
    // an object as id and a bare string are skipped without losing the rest.
    ASSERT_EQ(record->profiles.size(), 2);
    EXPECT_EQ(record->profiles[0],
              (VeskMe::Profile{u"7"_s, u"Дети"_s, u"#ff0000"_s, true, 2, true}));
    // An empty id still counts as an id. The fraction 2.5 gives kid 0, and the number 1 is not
    // taken for true.
    EXPECT_EQ(record->profiles[1], (VeskMe::Profile{u""_s, u""_s, u""_s, false, 0, false}));
    EXPECT_EQ(record->currentProfile(), record->profiles[0]);
}

TEST(VeskMe, FieldReadersFollowTheValueRules) {
    struct Case {
        const char* json;
        std::optional<qint64> daysLeft;
        bool askProfile;
    };
    // 3.0 counts as whole and 2.5 does not. 1e15 is whole but still gives nothing, so size matters
    // too. The text "true" is accepted above, yet "TRUE" is not.
    const Case cases[] = {
        {R"({"me":{"daysLeft":3.0,"askProfile":true}})", 3, true},
        {R"({"me":{"daysLeft":2.5,"askProfile":1}})", std::nullopt, false},
        {R"({"me":{"daysLeft":"three","askProfile":"TRUE"}})", std::nullopt, false},
        {R"({"me":{"daysLeft":1e15}})", std::nullopt, false},
    };
    for (const Case& c : cases) {
        const auto record = me(c.json);
        ASSERT_TRUE(record) << c.json;
        EXPECT_EQ(record->daysLeft, c.daysLeft) << c.json;
        EXPECT_EQ(record->askProfile, c.askProfile) << c.json;
    }
    EXPECT_TRUE(me(R"({"me":{"profiles":{"id":"x"}}})")->profiles.isEmpty());
}

TEST(VeskMe, CurrentProfileIsTheFirstWithThatId) {
    VeskMe record;
    record.profiles = {{u"a"_s, u"first"_s, u""_s, false, 0, false},
                       {u"a"_s, u"second"_s, u""_s, false, 0, false},
                       {u""_s, u"blank"_s, u""_s, true, 0, false}};
    record.profile = u"a"_s;
    EXPECT_EQ(record.currentProfile()->name, u"first"_s);
    record.profile = u"zz"_s;
    EXPECT_EQ(record.currentProfile(), std::nullopt);
    record.profile = u""_s;  // the empty id matches only an empty id
    EXPECT_EQ(record.currentProfile()->name, u"blank"_s);
    record.profiles.removeLast();
    EXPECT_EQ(record.currentProfile(), std::nullopt);  // no fallback to a main profile
}
