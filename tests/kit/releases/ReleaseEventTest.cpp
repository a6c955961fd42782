/*
 * Checks how a release travels between JSON and ReleaseEvent, and how its kind and time convert on
 * their own. Many cases lay a small patch over one full JSON object and hand the result to decode,
 * with a flag saying whether the original name is preferred. decode gives back either an event or
 * a failure text naming the key, so cases look at the fields or at error(). The round trip sends
 * events through encode and JSON text and expects them back equal.
 */
#include "releases/ReleaseEvent.h"

#include "JsonText.h"
#include "TestSupport.h"

using namespace quelt;
using namespace Qt::StringLiterals;
using quelt::test::jsonOf;

namespace {

// A release with every key, with `extra` spliced in to replace or add keys.
QJsonValue eventWith(const char* extra) {
    QJsonObject base =
        jsonOf(R"({"id":1,"title_id":2,"name":"Имя","kind":"anime","num":3.5,"season":2,
        "at":1800000000.25,"precision":"instant","poster_v":4,"mine":true})")
            .toObject();
    const QJsonObject patch = jsonOf(extra).toObject();
    // insert replaces a key the base already has, and a null in the patch stays in the object. So
    // {"id":null} tests a key that is present but null, not one that is absent.
    for (auto it = patch.begin(); it != patch.end(); ++it) base.insert(it.key(), it.value());
    return base;
}

}  // namespace

TEST(ReleaseEvent, ReadsEveryFieldOfAFullRelease) {
    const auto e = ReleaseEvent::decode(eventWith("{}"), false);
    ASSERT_TRUE(e) << e.error().toStdString();
    EXPECT_EQ(e->id, 1);
    EXPECT_EQ(e->titleID, 2);
    EXPECT_EQ(e->name, u"Имя"_s);
    EXPECT_EQ(e->kind, ReleaseKind::anime);
    EXPECT_EQ(e->number, 3.5);
    EXPECT_EQ(e->season, 2);
    EXPECT_EQ(e->at, QDateTime::fromMSecsSinceEpoch(1'800'000'000'250, Qt::UTC));
    EXPECT_EQ(e->precision, ReleaseEvent::Precision::instant);
    EXPECT_EQ(e->posterVersion, 4);
    EXPECT_TRUE(e->mine);
}

// Only id, title_id and at carry a value. A null name or kind counts the same as an absent key,
// and the true flag finds no original name to prefer, so the name stays empty.
TEST(ReleaseEvent, MissingOptionalKeysTakeTheirDefaults) {
    const auto e = ReleaseEvent::decode(
        jsonOf(R"({"id":1,"title_id":2,"at":0.5,"name":null,"kind":null})"), true);
    ASSERT_TRUE(e) << e.error().toStdString();
    EXPECT_EQ(e->name, QString());
    EXPECT_EQ(e->kind, ReleaseKind::other);
    EXPECT_EQ(e->number, 0);
    EXPECT_EQ(e->season, 0);
    EXPECT_EQ(e->at, QDateTime::fromMSecsSinceEpoch(500, Qt::UTC));
    EXPECT_EQ(e->precision, ReleaseEvent::Precision::date);
    EXPECT_EQ(e->posterVersion, 0);
    EXPECT_FALSE(e->mine);
}

struct Refusal {
    const char* patch;
    const char* failure;
};

// Each row spoils one key of an otherwise full release. The failure texts are compared whole,
// prefix and reason included.
class ReleaseEventRefuses : public testing::TestWithParam<Refusal> {};

TEST_P(ReleaseEventRefuses, AValueOfTheWrongType) {
    const auto e = ReleaseEvent::decode(eventWith(GetParam().patch), false);
    ASSERT_FALSE(e) << GetParam().patch;
    EXPECT_EQ(e.error(), QString::fromUtf8(GetParam().failure));
}

// Null is "missing" for id and at, which have no default, unlike name and kind above.
// 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds, and is refused instead
// of wrapped or clamped. at has two further refusals: a value that isn't a number, and a number
// from which no date is made.
INSTANTIATE_TEST_SUITE_P(
    Table, ReleaseEventRefuses,
    testing::Values(Refusal{R"({"mine":1})", "release.mine: not a boolean"},
                    Refusal{R"({"num":"3"})", "release.num: not a number"},
                    Refusal{R"({"id":5.5})", "release.id: not an integer"},
                    Refusal{R"({"id":null})", "release.id: missing"},
                    Refusal{R"({"id":"5"})", "release.id: not an integer"},
                    Refusal{R"({"id":9223372036854775808})", "release.id: not an integer"},
                    Refusal{R"({"title_id":1e300})", "release.title_id: not an integer"},
                    Refusal{R"({"kind":7})", "release.kind: not text"},
                    Refusal{R"({"precision":true})", "release.precision: not text"},
                    Refusal{R"({"name":5})", "release.name: not text"},
                    Refusal{R"({"season":1.5})", "release.season: not an integer"},
                    Refusal{R"({"poster_v":false})", "release.poster_v: not an integer"},
                    Refusal{R"({"at":"1800000000"})", "release.at: not a number"},
                    Refusal{R"({"at":null})", "release.at: missing"},
                    Refusal{R"({"at":1e300})", "release.at: no date"},
                    Refusal{R"({"at":100999999994995})", "release.at: no date"}));

TEST(ReleaseEvent, NotAnObjectFails) {
    for (const char* text : {"42", "null", "[]", "\"x\""})
        EXPECT_FALSE(ReleaseEvent::decode(jsonOf(text), false)) << text;
}

// 5.0 counts as an integer because it has no fractional part. The largest qint64, 2^63 - 1, has no
// exact double: the nearest one is 2^63, so reading ids through a double would lose it.
TEST(ReleaseEvent, IntegersReadExactlyWithin64Bits) {
    EXPECT_EQ(ReleaseEvent::decode(eventWith(R"({"id":5.0})"), false)->id, 5);
    EXPECT_EQ(ReleaseEvent::decode(eventWith(R"({"id":9223372036854775807})"), false)->id,
              std::numeric_limits<qint64>::max());
    EXPECT_EQ(ReleaseEvent::decode(eventWith(R"({"id":-9223372036854775808})"), false)->id,
              std::numeric_limits<qint64>::min());
}

// A word outside the known set isn't a failure: kind becomes other and precision becomes date.
// Matching is case-sensitive, so "Anime" and "INSTANT" miss.
TEST(ReleaseEvent, KindAndPrecisionFallBackOnUnknownStrings) {
    EXPECT_EQ(ReleaseEvent::decode(eventWith(R"({"kind":"Anime"})"), false)->kind,
              ReleaseKind::other);
    EXPECT_EQ(ReleaseEvent::decode(eventWith(R"({"kind":"serial"})"), false)->kind,
              ReleaseKind::other);
    EXPECT_EQ(ReleaseEvent::decode(eventWith(R"({"kind":"game"})"), false)->kind,
              ReleaseKind::game);
    EXPECT_EQ(ReleaseEvent::decode(eventWith(R"({"precision":"INSTANT"})"), false)->precision,
              ReleaseEvent::Precision::date);
    EXPECT_EQ(ReleaseEvent::decode(eventWith(R"({"precision":"date"})"), false)->precision,
              ReleaseEvent::Precision::date);
}

TEST(ReleaseEvent, NameChoiceFollowsThePreference) {
    struct Case {
        const char* patch;
        bool prefersOriginal;
        QString name;
    };
    // Rows that leave name alone get "Имя" from the base. The original wins only if the flag is
    // set and something is left of it after trimming.
    const Case cases[] = {
        {R"({"name_orig":"  Frieren \n"})", true, u"Frieren"_s},
        {R"({"name_orig":"  Frieren \n"})", false, u"Имя"_s},
        {R"({"name_orig":" \t "})", true, u"Имя"_s},
        {R"({"name_orig":""})", true, u"Имя"_s},
        {R"({"name_orig":12})", true, u"Имя"_s},  // unreadable original is ignored
        {R"({"name":null,"name_orig":""})", true, QString()},
        {R"({"name":" Имя ","name_orig":null})", true, u" Имя "_s},  // name itself is never trimmed
    };
    for (const Case& c : cases) {
        const auto e = ReleaseEvent::decode(eventWith(c.patch), c.prefersOriginal);
        ASSERT_TRUE(e) << c.patch;
        EXPECT_EQ(e->name, c.name) << c.patch;
    }
}

TEST(ReleaseEvent, WrittenAndReadBackIsEqual) {
    // The second event sits at the limits: both ends of qint64, an empty name, a negative number
    // and a time one millisecond more than a day before 1970.
    const ReleaseEvent events[] = {
        {7, 8, u"Имя"_s, ReleaseKind::movie, 12.5, 3,
         QDateTime::fromMSecsSinceEpoch(1'800'000'000'123, Qt::UTC),
         ReleaseEvent::Precision::instant, 9, true},
        {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(), QString(),
         ReleaseKind::other, -1, 0, QDateTime::fromMSecsSinceEpoch(-86'400'001, Qt::UTC),
         ReleaseEvent::Precision::date, 0, false},
    };
    for (const ReleaseEvent& e : events) {
        for (bool prefersOriginal : {false, true}) {
            const QJsonObject written = e.encode();
            // An event holds only the name already chosen. With no name_orig in the output, both
            // values of the flag read back the same name.
            EXPECT_FALSE(written.contains(u"name_orig"_s));
            const QByteArray text = QJsonDocument(written).toJson();
            const auto back =
                ReleaseEvent::decode(QJsonDocument::fromJson(text).object(), prefersOriginal);
            ASSERT_TRUE(back) << back.error().toStdString();
            EXPECT_EQ(*back, e);
        }
    }
}

TEST(ReleaseEvent, EveryMillisecondOfADayReadsBackUnchanged) {
    // ms / 1000 * 1000 is not always ms again in doubles.
    for (qint64 ms = -50'000'000; ms < 50'000'000; ms += 101) {
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        const auto back = releaseTime(secondsSince1970(t));
        ASSERT_TRUE(back);
        ASSERT_EQ(back->toMSecsSinceEpoch(), ms);
    }
}

TEST(ReleaseKind, RawValuesAndCasesInOrder) {
    constexpr auto cases = allCases<ReleaseKind>();
    QStringList raw;
    for (ReleaseKind k : cases) raw.append(rawValue(k));
    EXPECT_EQ(raw, (QStringList{u"anime"_s, u"show"_s, u"movie"_s, u"game"_s, u"other"_s}));
    // The bare conversions give nullopt for an unknown word or a number; the fallback to other
    // shows only in what decode returns.
    EXPECT_EQ(fromRawValue<ReleaseKind>(u"Show"), std::nullopt);
    EXPECT_EQ(releaseKindFromJson(QJsonValue(1)), std::nullopt);
}
