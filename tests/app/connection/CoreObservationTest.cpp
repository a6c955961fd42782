/*
 * Checks how the text exchanged with the core about its entrances is written and read: the request
 * must match byte for byte, and an answer becomes a map of entrance health plus a map of balancer
 * picks. The tests feed literal JSON to fromAnswer and compare the parsed value, moving from
 * well-formed answers to wrong types and broken text. Together they fix three grades of tolerance:
 * a bad field falls back to its default, a bad pick empties the picks, and a bad entrance or
 * document refuses the whole answer.
 */
#include "connection/CoreObservation.h"

#include "TestSupport.h"

#include <limits>

using vesk::CoreObservation;
using vesk::EntranceHealth;

TEST(CoreObservation, RequestIsExactlyTheAsk) {
    EXPECT_EQ(CoreObservation::request(), QByteArray(R"({"ask":"observatory"})"));
}

TEST(CoreObservation, ReadsAnAnswerWithDefaults) {
    const auto seen =
        CoreObservation::fromAnswer(R"({"observatory":{"de-1":{"alive":true,"ms":41.7}}})");
    // A failed ASSERT leaves the test at once, so the dereference below is never reached with an
    // empty optional.
    ASSERT_TRUE(seen.has_value());
    // The values are positional: alive, ms, rtt, tried, failed, loss. A missing count reads as 0,
    // but a missing loss stays nullopt, which keeps "not told" apart from a loss of zero.
    const CoreObservation expected{{{"de-1", EntranceHealth{true, 41, 0, 0, 0, std::nullopt}}}, {}};
    EXPECT_EQ(*seen, expected);
}

// Unknown keys, "x" inside an entrance and "other" at the top, are passed over without refusing
// the answer.
TEST(CoreObservation, ReadsEveryFieldAndThePicks) {
    const auto seen = CoreObservation::fromAnswer(R"({
        "observatory": {
            "fi-1": {"alive": true, "ms": 12, "rtt": 30, "tried": 5, "failed": 1, "loss": 0.2, "x": 1},
            "de-2": {"alive": false, "tried": 0}
        },
        "balancers": {"games": "fi-1", "games-eu": ""},
        "other": []
    })");
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->entrances.value("fi-1"), (EntranceHealth{true, 12, 30, 5, 1, 0.2}));
    EXPECT_EQ(seen->entrances.value("de-2"), EntranceHealth{});
    // An empty pick is kept under its balancer's name, not dropped.
    EXPECT_EQ(seen->picks, (QMap<QString, QString>{{"games", "fi-1"}, {"games-eu", ""}}));
}

// Fractions are cut toward zero, numbers outside int stop at its nearest end (2147483648 is one
// past the top and gives 2147483647), and anything but a JSON number gives 0, even the string
// "12". A bare cast of an out-of-range double to int would be undefined behaviour.
TEST(CoreObservation, IntegerFieldsAreCheckedConversions) {
    constexpr int top = std::numeric_limits<int>::max();
    constexpr int bottom = std::numeric_limits<int>::min();
    struct Case {
        const char* value;
        int expected;
    };
    const std::vector<Case> cases = {
        {"41.7", 41},   {"-41.7", -41},     {"0.999", 0},        {"-0.5", 0},
        {"1e300", top}, {"-1e300", bottom}, {"2147483648", top}, {"-2147483649", bottom},
        {"\"NaN\"", 0}, {"\"nan\"", 0},     {"\"12\"", 0},       {"true", 0},
        {"null", 0},    {"[1]", 0},         {"{}", 0},           {"7", 7},
    };
    for (const auto& c : cases) {
        for (const char* field : {"ms", "rtt", "tried", "failed"}) {
            // For ms and 41.7 this builds {"observatory":{"a":{"ms":41.7}}}.
            const QByteArray answer =
                QByteArray(R"({"observatory":{"a":{")") + field + "\":" + c.value + "}}}";
            const auto seen = CoreObservation::fromAnswer(answer);
            ASSERT_TRUE(seen.has_value()) << answer.toStdString();
            const EntranceHealth h = seen->entrances.value("a");
            const int got = QByteArray(field) == "ms"      ? h.ms
                            : QByteArray(field) == "rtt"   ? h.rtt
                            : QByteArray(field) == "tried" ? h.tried
                                                           : h.failed;
            EXPECT_EQ(got, c.expected) << answer.toStdString();
        }
    }
}

// Nothing is coerced: 1 and "true" do not count as alive, and a quoted number is no loss. A
// numeric loss is taken without a range check, so -1.5 comes through as it is.
TEST(CoreObservation, LossAndAliveTakeOnlyTheirOwnTypes) {
    struct Case {
        const char* entrance;
        bool alive;
        std::optional<double> loss;
    };
    const std::vector<Case> cases = {
        {R"({"loss":0.25})", false, 0.25},          {R"({"loss":0})", false, 0.0},
        {R"({"loss":-1.5})", false, -1.5},          {R"({"loss":"0.25"})", false, std::nullopt},
        {R"({"loss":"NaN"})", false, std::nullopt}, {R"({"loss":null})", false, std::nullopt},
        {R"({"alive":1})", false, std::nullopt},    {R"({"alive":"true"})", false, std::nullopt},
        {R"({"alive":true})", true, std::nullopt},
    };
    for (const auto& c : cases) {
        const QByteArray answer = QByteArray(R"({"observatory":{"a":)") + c.entrance + "}}";
        const auto seen = CoreObservation::fromAnswer(answer);
        ASSERT_TRUE(seen.has_value()) << c.entrance;
        EXPECT_EQ(seen->entrances.value("a").alive, c.alive) << c.entrance;
        EXPECT_EQ(seen->entrances.value("a").loss, c.loss) << c.entrance;
    }
}

// One entrance that is not an object refuses its valid neighbours too, as "b":1 does beside
// "a":{}. Text after a complete document also refuses it.
TEST(CoreObservation, WholeAnswerRefusals) {
    const std::vector<QByteArray> refused = {
        "",
        "not json",
        "[]",
        R"(["observatory"])",
        R"("observatory")",
        R"({})",
        R"({"observatory":[]})",
        R"({"observatory":"x"})",
        R"({"observatory":{"a":{},"b":1}})",
        R"({"observatory":{"a":null}})",
        R"({"observatory":{}} trailing)",
    };
    for (const auto& answer : refused)
        EXPECT_EQ(CoreObservation::fromAnswer(answer), std::nullopt) << answer.toStdString();
    // An empty observatory is an answer, with no entrances.
    EXPECT_EQ(CoreObservation::fromAnswer(R"({"observatory":{}})"), CoreObservation{});
}

// Picks are all or nothing: in the first answer "games":"a" is valid, yet it goes because "eu" is
// 7.
TEST(CoreObservation, OneBadPickDropsEveryPickButKeepsTheEntrances) {
    const std::vector<QByteArray> answers = {
        R"({"observatory":{"a":{"alive":true}},"balancers":{"games":"a","eu":7}})",
        R"({"observatory":{"a":{"alive":true}},"balancers":{"games":null}})",
        R"({"observatory":{"a":{"alive":true}},"balancers":["a"]})",
        R"({"observatory":{"a":{"alive":true}},"balancers":"a"})",
    };
    for (const auto& answer : answers) {
        const auto seen = CoreObservation::fromAnswer(answer);
        ASSERT_TRUE(seen.has_value()) << answer.toStdString();
        EXPECT_TRUE(seen->picks.isEmpty()) << answer.toStdString();
        EXPECT_TRUE(seen->entrances.value("a").alive) << answer.toStdString();
    }
}
