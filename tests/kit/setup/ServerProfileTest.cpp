/*
 * Exercises the two ways a server profile is read: leniently from the service's JSON document, and
 * strictly from the form the app stores for itself. The document tests go from the envelope (ok,
 * state, msg) to single fields, then to game and region records, where a bad optional value
 * usually falls back to a default or disappears. The stored-form tests encode a full record, pass
 * it through JSON text and decode it, then damage one member at a time and expect a refusal. Game
 * fields that hold paths, and the game region, follow the same rules in both readers, so changing
 * one reader means checking the other.
 */
#include "setup/ServerProfile.h"

#include "TestSupport.h"
#include "base/RefDate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <functional>

using namespace quelt;
using namespace Qt::StringLiterals;
using Failure = ServerProfile::Failure;
using State = ServerProfile::State;
using Path = ServerProfile::Entrance::Path;

namespace {

// The text is spliced in right after the state, so it has to be empty or begin with a comma. The
// closing brace is added here.
QByteArray body(const char* members) {
    return QByteArray(R"({"ok": true, "state": "active")") + members + "}";
}

// A non-void function cannot use ASSERT, so a refused document is reported with EXPECT and an
// empty profile is returned. The caller's own checks then still run, and may fail as a
// consequence.
ServerProfile read(const char* members) {
    auto p = ServerProfile::fromServerJSON(body(members));
    EXPECT_TRUE(p.has_value()) << members;
    return p.value_or(ServerProfile{});
}

// Text that does not parse, or is not an object, silently becomes an empty object, so a typo in a
// test's JSON shows up as missing members rather than as a parse error.
QJsonObject object(const char* text) {
    return QJsonDocument::fromJson(text).object();
}

const QString notOursText = QString::fromUtf8("По этой ссылке нет настройки для приложения.");

}  // namespace

// ---- envelope ---------------------------------------------------------------

struct EnvelopeCase {
    const char* body;
    std::optional<QString> refusal;  // nothing: notOurs
};

TEST(ServerProfileEnvelope, RefusesWhatIsNotOurDocument) {
    // A non-empty msg decides between the two failures: with it the service's own words are passed
    // on, without it the document is not ours. Here ok counts as true for neither the text "true"
    // nor the number 2. The msg is kept untouched, so "  нет  " keeps its spaces and "x\ny" its
    // line break.
    const std::vector<EnvelopeCase> cases{
        {"", {}},
        {"null", {}},
        {"[1, 2]", {}},
        {"{}", {}},
        {"not json", {}},
        {R"({"ok": true, "state": "active")", {}},  // truncated
        {R"({"ok": false})", {}},
        {R"({"ok": false, "msg": ""})", {}},
        {R"({"ok": "true", "state": "active"})", {}},
        {R"({"ok": 2, "state": "active"})", {}},
        {R"({"ok": 0, "state": "active"})", {}},
        {R"({"ok": true})", {}},
        {R"({"ok": true, "state": 1})", {}},
        {R"({"ok": true, "state": null})", {}},
        {R"({"msg": "Подписка закончилась"})", QString::fromUtf8("Подписка закончилась")},
        {R"({"ok": "true", "state": "active", "msg": "  нет  "})", QStringLiteral("  нет  ")},
        {R"({"ok": false, "msg": "x", "state": "active", "xray": {}})", QStringLiteral("x")},
        {R"({"ok": null, "msg": "x\ny"})", QStringLiteral("x\ny")},
    };
    for (const auto& c : cases) {
        const auto p = ServerProfile::fromServerJSON(c.body);
        // This must stop the test, because asking an expected that holds a value for its error is
        // undefined behaviour.
        ASSERT_FALSE(p.has_value()) << c.body;
        if (c.refusal) {
            EXPECT_EQ(p.error(), Failure::refused(*c.refusal)) << c.body;
            EXPECT_EQ(p.error().errorDescription(), *c.refusal) << c.body;
        } else {
            EXPECT_EQ(p.error(), Failure::notOurs()) << c.body;
            EXPECT_EQ(p.error().errorDescription(), notOursText) << c.body;
        }
    }
}

TEST(ServerProfileEnvelope, FailuresCompareByKindAndText) {
    EXPECT_EQ(Failure::refused("a"), Failure::refused("a"));
    EXPECT_NE(Failure::refused("a"), Failure::refused("b"));
    // An empty refusal text must not collapse into the other kind of failure, so the kind has to
    // take part in the comparison.
    EXPECT_NE(Failure::refused(""), Failure::notOurs());
    EXPECT_EQ(Failure::notOurs(), Failure::notOurs());
}

TEST(ServerProfileEnvelope, BareDocumentTakesEveryDefault) {
    // "Active" is text, so the document is accepted, but it does not match "active" and becomes
    // unknown instead of a refusal. Comparing whole profiles also proves that the optional members
    // stay absent.
    const auto p = ServerProfile::fromServerJSON(R"({"ok": true, "state": "Active"})");
    ASSERT_TRUE(p.has_value());
    const ServerProfile expected{.state = State::unknown,
                                 .title = QString::fromUtf8("Моя настройка"),
                                 .message = QString{},
                                 .refreshHours = 1};
    EXPECT_EQ(*p, expected);
    EXPECT_FALSE(p->canConnect());
}

TEST(ServerProfileEnvelope, StateTextsMapExactly) {
    // Walking the enum itself means a newly added state is covered here without touching the test.
    // The two checks after the loop show that empty text and a leading space are not forgiven.
    for (State s : allCases<State>()) {
        const QByteArray doc = R"({"ok": true, "state": ")" + rawValue(s).toUtf8() + R"("})";
        EXPECT_EQ(ServerProfile::fromServerJSON(doc)->state, s) << doc.constData();
    }
    EXPECT_EQ(ServerProfile::fromServerJSON(R"({"ok": true, "state": ""})")->state, State::unknown);
    EXPECT_EQ(ServerProfile::fromServerJSON(R"({"ok": true, "state": " trial"})")->state,
              State::unknown);
}

TEST(ServerProfileEnvelope, FixedInCabinetOnlyForExpiredAndNofree) {
    // Both directions are checked: the two states must answer true and the remaining ones false,
    // so a new state fails here if it answers true.
    for (State s : allCases<State>())
        EXPECT_EQ(ServerProfile::fixedInCabinet(s), s == State::expired || s == State::nofree)
            << qPrintable(rawValue(s));
}

// ---- fields -----------------------------------------------------------------

TEST(ServerProfileFields, TitleAndMessage) {
    EXPECT_EQ(read(R"(, "title": "Дом")").title, QString::fromUtf8("Дом"));
    // Empty text and a value of the wrong type both give the default title, whereas the message
    // falls back to an empty string.
    EXPECT_EQ(read(R"(, "title": "")").title, QString::fromUtf8("Моя настройка"));
    EXPECT_EQ(read(R"(, "title": 5)").title, QString::fromUtf8("Моя настройка"));
    EXPECT_EQ(read(R"(, "msg": "")").message, "");
    EXPECT_EQ(read(R"(, "msg": "привет")").message, QString::fromUtf8("привет"));
    EXPECT_EQ(read(R"(, "msg": true)").message, "");
}

TEST(ServerProfileFields, RefreshHoursIsAtLeastOneWithoutUpperBound) {
    // The fraction is cut off before the lower bound applies: 2.9 gives 2, and 0.5 gives 0, which
    // is raised to 1. Numbers beyond the int range saturate, so 1e300 ends as INT_MAX and -1e300
    // ends as 1. Text is not parsed, so "6" falls back to 1.
    const std::vector<std::pair<const char*, int>> cases{
        {"", 1},
        {R"(, "refresh_h": 0)", 1},
        {R"(, "refresh_h": -5)", 1},
        {R"(, "refresh_h": 0.5)", 1},
        {R"(, "refresh_h": 2.9)", 2},
        {R"(, "refresh_h": 1000)", 1000},
        {R"(, "refresh_h": "6")", 1},
        {R"(, "refresh_h": true)", 1},
        {R"(, "refresh_h": 1e300)", INT_MAX},
        {R"(, "refresh_h": -1e300)", 1},
        {R"(, "refresh_h": null)", 1},
    };
    for (const auto& [members, hours] : cases)
        EXPECT_EQ(read(members).refreshHours, hours) << members;
}

TEST(ServerProfileFields, UntilCountsFrom1970AndOnlyWhenPositive) {
    // Seconds may carry a fraction, which is kept to the millisecond: 2.5 becomes 2500 ms.
    EXPECT_EQ(read(R"(, "until": 2.5)").until, QDateTime::fromMSecsSinceEpoch(2500, Qt::UTC));
    EXPECT_EQ(read(R"(, "until": 1700000000)").until,
              QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    // Zero and negative times mean no end date, and so does 1e300, which is dropped here instead
    // of being clamped as it would be for the hours.
    for (const char* members : {R"(, "until": 0)", R"(, "until": -1)", R"(, "until": "1700000000")",
                                R"(, "until": 1e300)", R"(, "until": false)", R"(, "until": null)"})
        EXPECT_EQ(read(members).until, std::nullopt) << members;
}

TEST(ServerProfileFields, DeviceNeedsBothNumbers) {
    EXPECT_EQ(read(R"(, "device": {"used": 1, "limit": 3})").device, (ServerProfile::Device{1, 3}));
    // The counts are read as loosely as refresh_h, with 1.9 cut to 1 and true taken as 1, but they
    // have no lower bound: -1e300 stays at INT_MIN.
    EXPECT_EQ(read(R"(, "device": {"used": 1.9, "limit": true})").device,
              (ServerProfile::Device{1, 1}));
    EXPECT_EQ(read(R"(, "device": {"used": 1e300, "limit": -1e300})").device,
              (ServerProfile::Device{INT_MAX, INT_MIN}));
    // A missing or textual number drops the whole device; there is no half-filled value for
    // callers to handle.
    EXPECT_EQ(read(R"(, "device": {"used": 1})").device, std::nullopt);
    EXPECT_EQ(read(R"(, "device": {"used": "1", "limit": 2})").device, std::nullopt);
    EXPECT_EQ(read(R"(, "device": [1, 2])").device, std::nullopt);
}

TEST(ServerProfileFields, Notice) {
    using Notice = ServerProfile::Notice;
    EXPECT_EQ(read(R"(, "notice": {"id": "n1", "text": "x", "level": "warn"})").notice,
              (Notice{"n1", "x", Notice::Level::warn}));
    // The text alone makes a notice. A missing or non-text id becomes empty, and a level that is
    // not exactly a known one becomes info, so "WARN" is shown as info.
    EXPECT_EQ(read(R"(, "notice": {"text": "x", "level": "WARN"})").notice,
              (Notice{"", "x", Notice::Level::info}));
    EXPECT_EQ(read(R"(, "notice": {"text": "x", "id": 7, "level": 1})").notice,
              (Notice{"", "x", Notice::Level::info}));
    EXPECT_EQ(read(R"(, "notice": {"text": "", "id": "n"})").notice, std::nullopt);
    EXPECT_EQ(read(R"(, "notice": "x")").notice, std::nullopt);
}

TEST(ServerProfileFields, OneBadEntranceEmptiesTheList) {
    // An element that is not an object discards the valid entrance before it as well. This differs
    // from an object with an unusable id, which the next test shows being skipped alone.
    EXPECT_TRUE(read(R"(, "entrances": [{"id": "a"}, "b"])").entrances.isEmpty());
    EXPECT_TRUE(read(R"(, "entrances": {"id": "a"})").entrances.isEmpty());
    EXPECT_TRUE(read(R"(, "entrances": [{"id": "a"}, null])").entrances.isEmpty());
}

TEST(ServerProfileFields, EntranceDefaultsAndSkips) {
    // The entries with an empty or numeric id are skipped, and the rest keep their order. The
    // second "a" stays too, since duplicates are not merged. An empty or numeric tag is replaced
    // by the id, a numeric node becomes empty, and "HTTPS" in capitals is an unknown path. A
    // missing up counts as true, and the detail sent for "b" is ignored.
    const auto p = read(R"(, "entrances": [{"id": ""}, {"id": "a"}, {"id": 5},
        {"id": "b", "tag": "", "node": "de1", "path": "relay", "up": false, "detail": "x"},
        {"id": "c", "tag": 1, "node": 2, "path": "HTTPS", "up": 0},
        {"id": "a", "path": "https", "up": 1}])");
    const QList<ServerProfile::Entrance> expected{
        {"a", "a", "", Path::unknown, true, std::nullopt},
        {"b", "", "de1", Path::relay, false, std::nullopt},
        {"c", "c", "", Path::unknown, false, std::nullopt},
        {"a", "a", "", Path::https, true, std::nullopt},
    };
    EXPECT_EQ(p.entrances, expected);
}

TEST(ServerProfileFields, XrayIsWrittenBackCompact) {
    // The config has to be a JSON object in the document; the text "{}" is not unpacked, although
    // the profile itself keeps the config as text.
    EXPECT_EQ(read(R"(, "xray": "{}")").xrayConfig, std::nullopt);
    EXPECT_EQ(read(R"(, "xray": [])").xrayConfig, std::nullopt);
    // An empty object still counts as a config, so with the active state from body() the profile
    // can connect.
    const auto empty = read(R"(, "xray": {})");
    EXPECT_EQ(empty.xrayConfig, "{}");
    EXPECT_TRUE(empty.canConnect());
    const auto p = read(R"(, "xray": { "b" : [1, 2.5, "x"], "a": {"c": null} })");
    ASSERT_TRUE(p.xrayConfig);
    // Parsed objects are compared because the order of members in the written text is not part of
    // the promise.
    EXPECT_EQ(QJsonDocument::fromJson(p.xrayConfig->toUtf8()).object(),
              object(R"({"a": {"c": null}, "b": [1, 2.5, "x"]})"));
    // None of the sample's names or strings contains a space, so a space found here could come
    // only from formatting.
    EXPECT_FALSE(p.xrayConfig->contains(u' '));
}

TEST(ServerProfileFields, CabinetFromBooleansAndOneOrZero) {
    EXPECT_EQ(read(R"(, "cabinet": false)").cabinet, false);
    EXPECT_EQ(read(R"(, "cabinet": true)").cabinet, true);
    EXPECT_EQ(read(R"(, "cabinet": 1)").cabinet, true);
    EXPECT_EQ(read(R"(, "cabinet": 0)").cabinet, false);
    // Any number other than one or zero leaves the answer open instead of counting as true, so
    // callers must handle a third case.
    EXPECT_EQ(read(R"(, "cabinet": 2)").cabinet, std::nullopt);
    EXPECT_EQ(read(R"(, "cabinet": "true")").cabinet, std::nullopt);
}

TEST(ServerProfileFields, GamesAndRegionsAreAbsentRatherThanEmpty) {
    // A list that has no usable game left is reported as absent, the same as a value of the wrong
    // type. Callers therefore need no separate check for an empty list.
    for (const char* members :
         {R"(, "games": [])", R"(, "games": [1, 2])", R"(, "games": [{"id": "x"}])",
          R"(, "games": {"id": "x", "name": "X"})"})
        EXPECT_EQ(read(members).games, std::nullopt) << members;
    // The "auto" entry is complete and its balancer matches its key, yet it is filtered out, which
    // leaves no region and so no map.
    for (const char* members :
         {R"(, "game_regions": {})", R"(, "game_regions": {"auto": {"name": "A",
                                "balancer": "games-auto"}})",
          R"(, "game_regions": [])"})
        EXPECT_EQ(read(members).gameRegions, std::nullopt) << members;

    // Unlike entrances, games are filtered one by one: the stray 1 and the game with an empty id
    // go, while "cs2" and "dota" stay in order. Regions behave the same way, so "asia" with the
    // value 3 does not harm "eu".
    const auto p = read(R"(, "games": [1, {"id": "cs2", "name": "CS2"}, {"id": "", "name": "x"},
                                       {"id": "dota", "name": "Dota 2"}],
                            "game_regions": {"eu": {"name": "Европа", "balancer": "games-eu"}, "asia": 3})");
    ASSERT_TRUE(p.games);
    ASSERT_EQ(p.games->size(), 2);
    EXPECT_EQ(p.games->at(0).id, "cs2");
    EXPECT_EQ(p.games->at(1).id, "dota");
    ASSERT_TRUE(p.gameRegions);
    EXPECT_EQ(p.gameRegions->keys(), QStringList{"eu"});
}

TEST(ServerProfileFields, LooseNumbersAndBooleansAreAccepted) {
    const auto p = read(R"(, "refresh_h": true, "entrances": [{"id": "a", "up": 0}],
                            "device": {"used": false, "limit": 2.0})");
    // True read as a number and the fallback are both 1, so this line alone cannot tell them
    // apart. The device below does: false becomes 0, where a refused value would have dropped the
    // device.
    EXPECT_EQ(p.refreshHours, 1);
    EXPECT_EQ(p.entrances.at(0).up, false);
    EXPECT_EQ(p.device, (ServerProfile::Device{0, 2}));
    EXPECT_TRUE(ServerProfile::fromServerJSON(R"({"ok": 1, "state": "active"})").has_value());
    EXPECT_TRUE(ServerProfile::fromServerJSON(R"({"ok": 1.0, "state": "trial"})").has_value());
}

// ---- game records -------------------------------------------------------------

TEST(ServerProfileGame, IdentifyingFields) {
    // Both the id and the name must be non-empty text, otherwise there is no game at all. The
    // other members can be bad without losing the record.
    EXPECT_EQ(ServerProfile::Game::fromJson({}), std::nullopt);
    EXPECT_EQ(ServerProfile::Game::fromJson(object(R"({"id": "a", "name": ""})")), std::nullopt);
    EXPECT_EQ(ServerProfile::Game::fromJson(object(R"({"id": 1, "name": "A"})")), std::nullopt);
    const auto g = ServerProfile::Game::fromJson(object(R"({"id": "a", "name": "A"})"));
    EXPECT_EQ(g, (ServerProfile::Game{.id = "a", .name = "A"}));
}

TEST(ServerProfileGame, FieldRules) {
    // One record mixes good and bad members to show that each is judged alone. Note the two
    // booleans: roblox keeps an explicit false, but ru false reads as absent.
    const auto g = ServerProfile::Game::fromJson(object(R"({"id": "a", "name": "A",
        "process": ["cs2", "", 3, "CS2.exe", "cs2"], "steam": 730, "riot": "", "roblox": false,
        "bnet": "Pro", "app": "Games/X.app", "cover": "/s/games/a.jpg", "hero": "/s/games/../x",
        "logo": 5, "region": "asia", "ru": false})"));
    ASSERT_TRUE(g);
    // Only the empty and non-text items are removed. Order, letter case and the repeated "cs2" are
    // kept.
    EXPECT_EQ(g->process, (QStringList{"cs2", "CS2.exe", "cs2"}));
    EXPECT_EQ(g->steam, 730);
    EXPECT_EQ(g->riot, std::nullopt);
    EXPECT_EQ(g->roblox, false);
    EXPECT_EQ(g->bnet, "Pro");
    EXPECT_EQ(g->app, "Games/X.app");
    EXPECT_EQ(g->cover, "/s/games/a.jpg");
    EXPECT_EQ(g->hero, std::nullopt);
    EXPECT_EQ(g->logo, std::nullopt);
    EXPECT_EQ(g->region, "asia");
    EXPECT_EQ(g->ru, std::nullopt);
}

TEST(ServerProfileGame, FieldTable) {
    struct Case {
        const char* members;
        std::function<bool(const ServerProfile::Game&)> check;
    };
    // The steam number must be whole and positive; 730.5 is dropped rather than cut to 730, unlike
    // the looser counts elsewhere. The large accepted value is 2 to the power 53, up to which a
    // double holds each whole number exactly. An app path must be relative and free of "..", and
    // that is a plain text check: "X..app" is refused although it has no parent step.
    const std::vector<Case> cases{
        {R"("process": "cs2")", [](auto& g) { return g.process.isEmpty(); }},
        {R"("steam": 0)", [](auto& g) { return !g.steam; }},
        {R"("steam": -730)", [](auto& g) { return !g.steam; }},
        {R"("steam": "730")", [](auto& g) { return !g.steam; }},
        {R"("steam": 730.5)", [](auto& g) { return !g.steam; }},
        {R"("steam": 1e300)", [](auto& g) { return !g.steam; }},
        {R"("steam": 9007199254740992)", [](auto& g) { return g.steam == 9007199254740992LL; }},
        {R"("app": "/Applications/X.app")", [](auto& g) { return !g.app; }},
        {R"("app": "X..app")", [](auto& g) { return !g.app; }},
        {R"("app": "")", [](auto& g) { return !g.app; }},
        {R"("app": "X.app")", [](auto& g) { return g.app == "X.app"; }},
        {R"("region": "EU")", [](auto& g) { return !g.region; }},
        {R"("region": "eu")", [](auto& g) { return g.region == "eu"; }},
        {R"("region": "ru")", [](auto& g) { return !g.region; }},
        {R"("ru": true)", [](auto& g) { return g.ru == true; }},
        {R"("ru": "true")", [](auto& g) { return !g.ru; }},
        {R"("roblox": true)", [](auto& g) { return g.roblox == true; }},
        {R"("roblox": "yes")", [](auto& g) { return !g.roblox; }},
        {R"("bnet": "")", [](auto& g) { return !g.bnet; }},
    };
    for (const auto& c : cases) {
        const QByteArray text = QByteArray(R"({"id": "a", "name": "A", )") + c.members + "}";
        const auto g = ServerProfile::Game::fromJson(QJsonDocument::fromJson(text).object());
        // The record must survive whatever the tested member holds, and the check below
        // dereferences it.
        ASSERT_TRUE(g) << c.members;
        EXPECT_TRUE(c.check(*g)) << c.members;
    }
}

TEST(ServerProfileGame, ArtPaths) {
    const QString base = "/s/games/";
    // The prefix has 9 characters and ".jpg" has 4, so 186 letters fill the path up to exactly
    // 199. The next line but one adds a single character, and the resulting 200 is refused.
    const QString ok199 = base + QString(199 - base.size() - 4, u'a') + ".jpg";
    ASSERT_EQ(ok199.size(), 199);
    EXPECT_EQ(ServerProfile::Game::artPath(ok199), ok199);
    EXPECT_EQ(ServerProfile::Game::artPath(ok199 + "g"), std::nullopt);
    EXPECT_EQ(ServerProfile::Game::artPath(QStringLiteral("/s/games/cs2/hero.webp")),
              "/s/games/cs2/hero.webp");
    // Each path breaks one rule: a double dot, an empty segment, a query, a fragment, a backslash,
    // a percent escape, a missing slash after the prefix or before it, the wrong case, and a full
    // address.
    for (const char* bad :
         {"/s/games/a..jpg", "/s/games//a.jpg", "/s/games/a.jpg?x", "/s/games/a.jpg#x",
          "/s/games/a\\b.jpg", "/s/games/a%2e.jpg", "/s/gamesa.jpg", "s/games/a.jpg",
          "/S/games/a.jpg", "https://x.test/s/games/a.jpg"})
        EXPECT_EQ(ServerProfile::Game::artPath(QString::fromUtf8(bad)), std::nullopt) << bad;
    EXPECT_EQ(ServerProfile::Game::artPath(QJsonValue(5)), std::nullopt);
    EXPECT_EQ(ServerProfile::Game::artPath(QJsonValue()), std::nullopt);
}

// A stored game is read back through the same checks as the service's
// document: a tampered settings file cannot hand detection a path like "../x".
TEST(ServerProfileGame, TheStoredFormDropsWhatTheDocumentWouldDrop) {
    // Supplies id, name and process, which the stored reader requires, so the one varying field is
    // the only thing that can differ between the rows.
    const auto stored = [](const char* field, const char* value) {
        return QJsonObject{{u"id"_s, u"g"_s},
                           {u"name"_s, u"Игра"_s},
                           {u"process"_s, QJsonArray{}},
                           {QString::fromUtf8(field), QString::fromUtf8(value)}};
    };
    const struct {
        const char* field;
        const char* value;
        bool kept;
    } cases[] = {
        {"app", "Game.app", true},
        {"app", "../x", false},
        {"app", "/Applications/x", false},
        {"app", "", false},
        {"cover", "/s/games/g/c.jpg", true},
        {"hero", "/s/games/../h.jpg", false},
        {"logo", "https://x.test/l.png", false},
        {"region", "eu", true},
        {"region", "asia", true},
        {"region", "us", false},
    };
    for (const auto& c : cases) {
        // A bad field is dropped without failing the decode, so one damaged value does not cost
        // the user the stored game.
        const auto game = ServerProfile::Game::decode(stored(c.field, c.value));
        ASSERT_TRUE(game) << c.field << "=" << c.value << ": " << game.error().toStdString();
        // Encoding leaves an absent optional out, so a dropped field comes back as an undefined
        // value and isString() is false.
        const QJsonValue back = game->encode().value(QString::fromUtf8(c.field));
        EXPECT_EQ(back.isString(), c.kept) << c.field << "=" << c.value;
        if (c.kept) {
            EXPECT_EQ(back.toString(), QString::fromUtf8(c.value));
        }
        // What the document's reader makes of the same fields.
        const auto fromDocument = ServerProfile::Game::fromJson(stored(c.field, c.value));
        ASSERT_TRUE(fromDocument);
        // Comparing whole games ties the two readers together: a rule tightened in one and
        // forgotten in the other fails for the affected row.
        EXPECT_EQ(*game, *fromDocument) << c.field << "=" << c.value;
    }
}

TEST(ServerProfileGameRegion, KeyNameAndBalancer) {
    // The region's key is passed apart from its JSON because the balancer is checked against it:
    // it has to be "games-" followed by the key. So "eu" with "games-asia" is refused though both
    // names are known.
    const auto region = [](const char* key, const char* json) {
        return ServerProfile::GameRegion::fromKey(key, object(json));
    };
    EXPECT_EQ(region("eu", R"({"name": "Европа", "balancer": "games-asia"})"), std::nullopt);
    EXPECT_EQ(region("asia", R"({"name": "Азия", "balancer": "games-asia"})"),
              (ServerProfile::GameRegion{QString::fromUtf8("Азия"), "games-asia", {}}));
    EXPECT_EQ(region("auto", R"({"name": "Авто", "balancer": "games-auto"})"), std::nullopt);
    EXPECT_EQ(region("ru", R"({"name": "Россия", "balancer": "games-ru"})"), std::nullopt);
    EXPECT_EQ(region("EU", R"({"name": "Европа", "balancer": "games-EU"})"), std::nullopt);
    EXPECT_EQ(region("eu", R"({"name": "", "balancer": "games-eu"})"), std::nullopt);
    EXPECT_EQ(region("eu", R"({"balancer": "games-eu"})"), std::nullopt);
    // Twenty characters is the longest name accepted, and one more refuses the region instead of
    // shortening the name.
    EXPECT_TRUE(region("eu", R"({"name": "aaaaaaaaaaaaaaaaaaaa", "balancer": "games-eu"})"));
    EXPECT_EQ(region("eu", R"({"name": "aaaaaaaaaaaaaaaaaaaaa", "balancer": "games-eu"})"),
              std::nullopt);
    // Twenty flags are twenty characters, whatever their code units.
    const QString flags = QString::fromUtf8("🇪🇺").repeated(20);
    EXPECT_TRUE(
        ServerProfile::GameRegion::fromKey("eu", {{"name", flags}, {"balancer", "games-eu"}}));
}

TEST(ServerProfileGameRegion, RttMembersAreFilteredOneByOne) {
    // A delay has to be a whole number from 0 to 999, so 1000, -1 and 2.5 are dropped, as is the
    // text "30", while true reads as 1. Keys need a lower-case letter first and at most eight
    // characters: "abcdefgh" stays, "abcdefghi" goes.
    const auto r =
        ServerProfile::GameRegion::fromKey("eu", object(R"({"name": "E", "balancer": "games-eu",
        "rtt": {"de": 40, "fi1": 0, "nl": 999, "De": 10, "1de": 10, "abcdefghi": 10, "abcdefgh": 7,
                "fr": 1000, "se": -1, "it": "30", "es": 2.5, "pl": true, "": 3}})"));
    ASSERT_TRUE(r);
    const QMap<QString, int> expected{
        {"de", 40}, {"fi1", 0}, {"nl", 999}, {"abcdefgh", 7}, {"pl", 1}};
    EXPECT_EQ(r->rtt, expected);
    // The delays are optional, so a value of the wrong type leaves an empty map and the region
    // survives.
    const auto noRtt =
        ServerProfile::GameRegion::fromKey("eu", object(R"({"name": "E", "balancer": "games-eu",
        "rtt": [1]})"));
    ASSERT_TRUE(noRtt);
    EXPECT_TRUE(noRtt->rtt.isEmpty());
}

// ---- stored form ------------------------------------------------------------

namespace {

// Sets each member of the stored form, with values picked to expose losses: a time with 123 odd
// milliseconds, an address with an escaped space, false in the optional booleans, and a byte count
// one above 2 to the power 53, which a double cannot hold. A member added to the profile should be
// added here too, or the round trip will not cover it.
ServerProfile fullRecord() {
    ServerProfile::Game game{.id = "cs2",
                             .name = "Counter-Strike 2",
                             .process = {"cs2", "cs2.exe"},
                             .steam = 730,
                             .riot = "valorant",
                             .roblox = false,
                             .bnet = "Pro",
                             .app = "Games/CS2.app",
                             .cover = "/s/games/c.jpg",
                             .hero = "/s/games/h.jpg",
                             .logo = "/s/games/l.png",
                             .region = "eu",
                             .ru = true};
    return ServerProfile{
        .state = State::trial,
        .title = QString::fromUtf8("Моя настройка"),
        .until = QDateTime::fromMSecsSinceEpoch(1735689600123, Qt::UTC),
        .message = "m",
        .device = ServerProfile::Device{2, 5},
        .notice = ServerProfile::Notice{"n", "t", ServerProfile::Notice::Level::warn},
        .refreshHours = 6,
        .entrances = {{"a", "🇩🇪 ①", "de1", Path::relay, false, QStringLiteral("d")},
                      {"b", "b", "", Path::direct, true, std::nullopt}},
        .xrayConfig = QStringLiteral("{}"),
        .foreign =
            ServerProfile::Foreign{ServerProfile::Foreign::Kind::keys, 9007199254740993LL, 0,
                                   QUrl("https://x.test/a?b=c%20d"), QUrl("tg://resolve?domain=x")},
        .cabinet = false,
        .games = QList<ServerProfile::Game>{game, ServerProfile::Game{.id = "x", .name = "X"}},
        .gameRegions =
            QMap<QString, ServerProfile::GameRegion>{{"eu", {"Europe", "games-eu", {{"de", 40}}}},
                                                     {"asia", {"Asia", "games-asia", {}}}},
    };
}

// Goes through real JSON text instead of handing the object straight over, so precision lost in
// printing or parsing numbers shows up as well.
std::expected<ServerProfile, QString> throughText(const ServerProfile& p) {
    const QByteArray text = QJsonDocument(p.encode()).toJson(QJsonDocument::Compact);
    return ServerProfile::decode(QJsonDocument::fromJson(text).object());
}

}  // namespace

TEST(ServerProfileStored, RoundTrips) {
    const ServerProfile full = fullRecord();
    EXPECT_EQ(throughText(full), full);
    // The bare profile checks the opposite side: optionals that were never set must come back
    // absent and not as empty values.
    const ServerProfile bare{.state = State::unknown, .title = "t", .refreshHours = 1};
    EXPECT_EQ(throughText(bare), bare);
    // Dropping the config must leave all else equal, and the encoded form must lack the member
    // altogether rather than hold an empty text.
    const auto without = throughText(full)->withoutConfig();
    ServerProfile expected = full;
    expected.xrayConfig.reset();
    EXPECT_EQ(without, expected);
    EXPECT_FALSE(without.encode().contains("xrayConfig"));
}

TEST(ServerProfileStored, DatesOfManyMillisecondsSurvive) {
    // Times are stored as fractional seconds from 2001, so a millisecond can be lost if the reader
    // cuts instead of rounding. 978307200000 is that starting point itself, and the value one
    // below it is stored as -0.001. Zero and -1 survive here, though the service's document would
    // have them dropped.
    for (qint64 ms : {0LL, 1LL, 999LL, 978307200000LL, 978307199999LL, 1735689600001LL,
                      4102444800999LL, -1LL}) {
        ServerProfile p{.state = State::active,
                        .title = "t",
                        .until = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)};
        EXPECT_EQ(throughText(p)->until, p.until) << ms;
    }
}

TEST(ServerProfileStored, WritesFieldNamesAndCountsFrom2001) {
    const QJsonObject o = fullRecord().encode();
    const QStringList keys = o.keys();
    // Compared as a set because the order is irrelevant. These names are what saved data already
    // uses, so renaming one would make older records unreadable or lose the member.
    EXPECT_EQ(
        QSet<QString>(keys.begin(), keys.end()),
        (QSet<QString>{"state", "title", "until", "message", "device", "notice", "refreshHours",
                       "entrances", "xrayConfig", "foreign", "cabinet", "games", "gameRegions"}));
    // The document counts from 1970 but the stored form from 2001, 978307200 seconds later, so
    // this record holds 757382400.123.
    EXPECT_DOUBLE_EQ(o["until"].toDouble(), 1735689600.123 - 978307200.0);
    EXPECT_EQ(o["state"], "trial");
    EXPECT_EQ(o["notice"], QJsonValue(object(R"({"id": "n", "text": "t", "level": "warn"})")));
    EXPECT_EQ(o["foreign"].toObject()["usedBytes"].toInteger(), 9007199254740993LL);

    // Absent optionals are left out rather than written as null, while message, refreshHours and
    // entrances are written even at their defaults, since the strict reader refuses a record
    // without message or entrances.
    const QJsonObject bare = ServerProfile{.state = State::active, .title = "t"}.encode();
    EXPECT_EQ(bare, object(R"({"state": "active", "title": "t", "message": "", "refreshHours": 1,
                               "entrances": []})"));
    // The empty process list is written for the same reason: a stored game without it does not
    // decode.
    const ServerProfile::Game bareGame{.id = "a", .name = "A"};
    EXPECT_EQ(bareGame.encode(), object(R"({"id": "a", "name": "A", "process": []})"));
}

TEST(ServerProfileStored, StrictReading) {
    const QJsonObject good = fullRecord().encode();
    // Works on a fresh copy each time, so the changes do not add up and a refusal can be put down
    // to the one change made.
    const auto mutated = [&](const std::function<void(QJsonObject&)>& change) {
        QJsonObject o = good;
        change(o);
        return ServerProfile::decode(o);
    };
    const auto inner = [](QJsonObject& o, const char* key,
                          const std::function<void(QJsonObject&)>& change) {
        // toObject() returns a copy, so the changed member has to be assigned back or the record
        // would stay valid and the case would prove nothing.
        QJsonObject member = o[key].toObject();
        change(member);
        o[key] = member;
    };
    const auto firstEntrance = [](QJsonObject& o, const std::function<void(QJsonObject&)>& change) {
        // The list and its first element are both copies, so the write back takes two steps, inner
        // one first.
        QJsonArray list = o["entrances"].toArray();
        QJsonObject e = list[0].toObject();
        change(e);
        list[0] = e;
        o["entrances"] = list;
    };
    struct Case {
        const char* what;
        std::function<void(QJsonObject&)> change;
    };
    // Several of these are accepted in the service's document: true for refreshHours, 1 for up, 0
    // for cabinet, and an unfamiliar state or path. In the stored form nothing is coerced, and one
    // wrong member refuses the whole profile.
    const std::vector<Case> failing{
        {"unknown state", [](auto& o) { o["state"] = "paused"; }},
        {"state in capitals", [](auto& o) { o["state"] = "ACTIVE"; }},
        {"missing message", [](auto& o) { o.remove("message"); }},
        {"missing entrances", [](auto& o) { o.remove("entrances"); }},
        {"null title", [](auto& o) { o["title"] = QJsonValue::Null; }},
        {"fractional refreshHours", [](auto& o) { o["refreshHours"] = 1.5; }},
        {"boolean refreshHours", [](auto& o) { o["refreshHours"] = true; }},
        {"huge refreshHours", [](auto& o) { o["refreshHours"] = 1e300; }},
        {"text until", [](auto& o) { o["until"] = "0"; }},
        {"notice without level",
         [&](auto& o) { inner(o, "notice", [](auto& n) { n.remove("level"); }); }},
        {"notice level in capitals",
         [&](auto& o) { inner(o, "notice", [](auto& n) { n["level"] = "Warn"; }); }},
        {"device without limit",
         [&](auto& o) { inner(o, "device", [](auto& d) { d.remove("limit"); }); }},
        {"entrance up as number", [&](auto& o) { firstEntrance(o, [](auto& e) { e["up"] = 1; }); }},
        {"entrance unknown path",
         [&](auto& o) { firstEntrance(o, [](auto& e) { e["path"] = "tcp"; }); }},
        {"entrance without node",
         [&](auto& o) { firstEntrance(o, [](auto& e) { e.remove("node"); }); }},
        {"foreign without kind",
         [&](auto& o) { inner(o, "foreign", [](auto& f) { f.remove("kind"); }); }},
        {"foreign other kind",
         [&](auto& o) { inner(o, "foreign", [](auto& f) { f["kind"] = "link"; }); }},
        {"foreign fractional bytes",
         [&](auto& o) { inner(o, "foreign", [](auto& f) { f["usedBytes"] = 0.5; }); }},
        {"cabinet as number", [](auto& o) { o["cabinet"] = 0; }},
        {"games not an array", [](auto& o) { o["games"] = QJsonObject{}; }},
        {"game without process",
         [](auto& o) {
             o["games"] = QJsonArray{QJsonObject{{"id", "a"}, {"name", "A"}}};
         }},
        {"game process with a number",
         [](auto& o) {
             // The document reader would skip the number and keep the game; here it makes the
             // whole profile unreadable.
             o["games"] =
                 QJsonArray{QJsonObject{{"id", "a"}, {"name", "A"}, {"process", QJsonArray{1}}}};
         }},
        {"region rtt as text",
         [](auto& o) {
             // The delay "4" is text. Name and balancer are present, so the refusal comes from the
             // rtt map.
             o["gameRegions"] = QJsonObject{
                 {"eu", QJsonObject{
                            {"name", "E"}, {"balancer", "b"}, {"rtt", QJsonObject{{"de", "4"}}}}}};
         }},
        {"region without rtt",
         [](auto& o) {
             o["gameRegions"] = QJsonObject{{"eu", QJsonObject{{"name", "E"}, {"balancer", "b"}}}};
         }},
        {"xrayConfig as object", [](auto& o) { o["xrayConfig"] = QJsonObject{}; }},
    };
    for (const auto& c : failing) EXPECT_FALSE(mutated(c.change).has_value()) << c.what;
    EXPECT_FALSE(ServerProfile::decode(QJsonValue("x")).has_value());

    // Null means the same as absent for an optional, and members the reader does not know are
    // ignored. A whole number may be written as 2.0, because JSON does not tell it from 2.
    const std::vector<Case> passing{
        {"null optionals",
         [](auto& o) {
             for (const char* key : {"until", "device", "notice", "xrayConfig", "foreign",
                                     "cabinet", "games", "gameRegions"})
                 o[key] = QJsonValue::Null;
         }},
        {"unknown members", [](auto& o) { o["extra"] = 1; }},
        {"whole refreshHours as 2.0", [](auto& o) { o["refreshHours"] = 2.0; }},
        {"empty games", [](auto& o) { o["games"] = QJsonArray{}; }},
    };
    for (const auto& c : passing) EXPECT_TRUE(mutated(c.change).has_value()) << c.what;
    // The stored form is taken as it is: no document rules apply again, but
    // for the game fields that detection joins into paths.
    const auto raw = mutated([](auto& o) {
        o["title"] = "";
        o["refreshHours"] = -3;
        // A process list holding an empty string decodes as well, since the stored reader asks for
        // text and not for content.
        o["games"] = QJsonArray{QJsonObject{{"id", ""},
                                            {"name", ""},
                                            {"process", QJsonArray{""}},
                                            {"region", "mars"},
                                            {"cover", "../x"}}};
    });
    // The document reader would have turned these into the default title and 1 hour, and would
    // have skipped a game without an id.
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(raw->title, "");
    EXPECT_EQ(raw->refreshHours, -3);
    EXPECT_EQ(raw->games->at(0).id, "");
    // The region and the cover are the exception: "mars" and "../x" vanish, yet the game and the
    // profile around them are still read.
    EXPECT_EQ(raw->games->at(0).region, std::nullopt);
    EXPECT_EQ(raw->games->at(0).cover, std::nullopt);
}
