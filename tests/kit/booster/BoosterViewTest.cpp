/*
 * Pins the JSON that BoosterView and BoosterCustomGame write and accept, using literal documents,
 * so a renamed key or a changed type shows up as a failure. Expected documents go through
 * viewObject and are compared as parsed objects, so spacing and key order in the literals do not
 * matter. Decoding is checked both ways: a full document must come back as an equal value, and one
 * with a missing key or a wrong type must be refused. The ids derived from paths are pinned as
 * literals too.
 */
#include "booster/BoosterCustomGame.h"
#include "booster/BoosterView.h"

#include "TestSupport.h"

#include <QJsonDocument>

using namespace quelt;

namespace {
// A parse error is recorded without stopping the test, and the object returned is then empty. A
// typo in a literal therefore cannot pass unnoticed, even where the caller expects decoding to
// fail.
QJsonObject viewObject(const char* text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return doc.object();
}
}  // namespace

TEST(BoosterView, AbsentFieldsAreLeftOutAndEmptyRegionsKept) {
    BoosterView v;
    v.conn.word = "Не подключено";
    v.sub = "s";
    v.hero.mode = "none";
    // The flags on, hasRoute, gamesOn and canPlay are written even when false, while unset fields
    // such as server, ms and note leave no key at all.
    EXPECT_EQ(v.encode(), viewObject(R"({"conn": {"on": false, "word": "Не подключено"}, "sub": "s",
        "hasRoute": false, "gamesOn": false, "hero": {"mode": "none", "canPlay": false},
        "mine": [], "all": []})"));
    // An unset list and an empty one differ: the first leaves the key out, as above, the second
    // writes "regions": [].
    v.regions = QList<BoosterView::RegionOption>{};
    EXPECT_EQ(v.encode()["regions"], QJsonValue(QJsonArray{}));
}

TEST(BoosterView, FullDocumentAsLiteralAndBack) {
    // Filled by position: node, nodeMs, region, regionMs, direct. The first value sets all but the
    // last and the second sets only the last, so it encodes to the single key "direct".
    const BoosterView::Legs legs{"de1", 12, "Европа", 40, {}};
    const BoosterView::Legs direct{{}, {}, {}, {}, true};
    BoosterView v;
    v.conn = {true, "Подключено", "Германия", 23, true};
    v.sub = "sub";
    v.hasRoute = true;
    v.gamesOn = true;
    v.hero = {.mode = "playing",
              .id = "cs2",
              .name = "CS2",
              .art = "vesk-art:2",
              .logo = "vesk-art:3",
              .since = 1767225600,
              .via = "de1",
              .ms = 12,
              .loss = 0.5,
              .spark = QList<int>{10, 12},
              .text = "t",
              .canPlay = true,
              .region = "eu",
              .regions = QList<BoosterView::RegionOption>{{"eu", "Европа", legs},
                                                          {"ru", "Россия · напрямую", direct}},
              .legs = legs,
              .regionPending = true};
    // Also by position: logo is the sixth value, custom the tenth, region the eleventh and ru the
    // twelfth. Moving a field in the struct would silently shift these.
    const BoosterView::Card card{"cs2",     "CS2",       "vesk-art:1", {}, {},   {},
                                 "playing", "через de1", true,         {}, "eu", true};
    const BoosterView::Card own{"my-1",      "Моя",       {},   {},   {}, "vesk-art:4",
                                "installed", "своя игра", true, true, {}, {}};
    v.mine = {card, own};
    v.all = {card, own};
    v.note = "ускоряется 2 игры";
    v.regions = QList<BoosterView::RegionOption>{{"auto", "Авто", {}}};

    const QJsonObject expected = viewObject(R"({
      "conn": {"on": true, "word": "Подключено", "server": "Германия", "ms": 23, "busy": true},
      "sub": "sub", "hasRoute": true, "gamesOn": true,
      "hero": {"mode": "playing", "id": "cs2", "name": "CS2", "art": "vesk-art:2", "logo": "vesk-art:3",
               "since": 1767225600, "via": "de1", "ms": 12, "loss": 0.5, "spark": [10, 12], "text": "t",
               "canPlay": true, "region": "eu",
               "regions": [{"id": "eu", "name": "Европа",
                            "legs": {"node": "de1", "nodeMs": 12, "region": "Европа", "regionMs": 40}},
                           {"id": "ru", "name": "Россия · напрямую", "legs": {"direct": true}}],
               "legs": {"node": "de1", "nodeMs": 12, "region": "Европа", "regionMs": 40},
               "regionPending": true},
      "mine": [{"id": "cs2", "name": "CS2", "art": "vesk-art:1", "state": "playing", "note": "через de1",
                "canPlay": true, "region": "eu", "ru": true},
               {"id": "my-1", "name": "Моя", "logo": "vesk-art:4", "state": "installed", "note": "своя игра",
                "canPlay": true, "custom": true}],
      "all": [{"id": "cs2", "name": "CS2", "art": "vesk-art:1", "state": "playing", "note": "через de1",
               "canPlay": true, "region": "eu", "ru": true},
              {"id": "my-1", "name": "Моя", "logo": "vesk-art:4", "state": "installed", "note": "своя игра",
               "canPlay": true, "custom": true}],
      "note": "ускоряется 2 игры",
      "regions": [{"id": "auto", "name": "Авто"}]})");
    EXPECT_EQ(v.encode(), expected);
    EXPECT_EQ(BoosterView::decode(expected), v);
    // What the page receives: compact, keys sorted, "/" not escaped.
    const QByteArray text =
        QJsonDocument(BoosterView::Legs{"a/b"}.encode()).toJson(QJsonDocument::Compact);
    EXPECT_EQ(text, R"({"node":"a/b"})");
}

TEST(BoosterView, ReadingIsStrict) {
    const QJsonObject good =
        viewObject(R"({"conn": {"on": false, "word": "w"}, "sub": "s", "hasRoute": false,
        "gamesOn": false, "hero": {"mode": "none", "canPlay": false}, "mine": [], "all": []})");
    // The base document has to decode, otherwise the refusals below would prove nothing about the
    // key removed.
    ASSERT_TRUE(BoosterView::decode(good));
    for (const char* key : {"conn", "sub", "hasRoute", "gamesOn", "hero", "mine", "all"}) {
        QJsonObject o = good;
        o.remove(key);
        EXPECT_FALSE(BoosterView::decode(o)) << key;
    }
    QJsonObject o = good;
    // One fraction among the numbers is enough to refuse the whole document; 2.5 is neither
    // rounded nor skipped.
    o["hero"] = viewObject(R"({"mode": "none", "canPlay": false, "spark": [1, 2.5]})");
    EXPECT_FALSE(BoosterView::decode(o));
    // A number does not stand in for a boolean, so 0 is not read as false.
    o["hero"] = viewObject(R"({"mode": "none", "canPlay": 0})");
    EXPECT_FALSE(BoosterView::decode(o));
}

TEST(BoosterCustomGame, IdsAsLiterals) {
    // The path text counts exactly as given: another letter case or a trailing slash yields
    // another id.
    const std::vector<std::pair<QString, QString>> cases{
        {"", "my-9ce484222325"},
        {"/Applications/Game.app", "my-077857182c05"},
        {"/Applications/game.app", "my-249fc268a0e5"},
        {"/Applications/Game.app/", "my-db7bfe130b5e"},
        {QString::fromUtf8("/opt/Игра"), "my-e2a24eb92da8"},
        {"p507090", "my-5b7dc1f4c4c"},  // a hash below 16^11: no leading zero is added
    };
    for (const auto& [path, id] : cases)
        EXPECT_EQ(BoosterCustomGame::idFor(path), id) << qPrintable(path);
}

TEST(BoosterCustomGame, StoredFormNeedsAllThreeTexts) {
    const BoosterCustomGame g{"my-1", "Игра", "/opt/game"};
    EXPECT_EQ(g.encode(), viewObject(R"({"id": "my-1", "name": "Игра", "path": "/opt/game"})"));
    EXPECT_EQ(BoosterCustomGame::decode(g.encode()), g);
    EXPECT_FALSE(BoosterCustomGame::decode(viewObject(R"({"id": "my-1", "name": "Игра"})")));
    EXPECT_FALSE(
        BoosterCustomGame::decode(viewObject(R"({"id": "my-1", "name": "Игра", "path": 5})")));
    // The closing slash keeps a prefix match inside the folder: "/opt/game2/run" does not start
    // with "/opt/game/".
    EXPECT_EQ(g.folder(), "/opt/game/");
}
