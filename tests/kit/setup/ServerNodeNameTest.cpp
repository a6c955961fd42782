/*
 * Pins down how a node's display name is derived from the labels of its entrances. Splitting a
 * label yields an optional flag and a cleaned name, and the games check looks at the id alone. The
 * last test combines both: it filters a list of entrances by node and path, then splits the chosen
 * label. The tests share no state, so they can run in any order.
 */
#include "setup/ServerNodeName.h"

#include "TestSupport.h"

using namespace quelt;
using namespace Qt::StringLiterals;

namespace {

using Path = ServerProfile::Entrance::Path;

ServerProfile::Entrance entrance(const QString& id, const QString& tag, const QString& node,
                                 Path path = Path::direct) {
    return {.id = id, .tag = tag, .node = node, .path = path, .up = true, .detail = std::nullopt};
}

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

}  // namespace

TEST(ServerNodeName, SplitsFlagsNumbersAndTheGamesSuffix) {
    // The number goes first and the games suffix second, one time each. "Амстердам · игры ①" loses
    // both, while "Амстердам ① · игры" loses the suffix and keeps its ①. The first flag is
    // returned, but later flags also leave the name.
    const struct {
        QString label;
        std::optional<QString> flag;
        QString name;
    } cases[] = {
        {u8("🇩🇪 Франкфурт ②"), u8("🇩🇪"), u8("Франкфурт")},
        {u8("  Франкфурт\t"), std::nullopt, u8("Франкфурт")},
        {u8("🇩🇪"), u8("🇩🇪"), u""_s},
        {u8("Франк🇩🇪фурт"), u8("🇩🇪"), u8("Франкфурт")},
        {u8("🇩🇪🇳🇱 Берлин"), u8("🇩🇪"), u8("Берлин")},
        {u8("Берлин 🇩🇪 🇳🇱"), u8("🇩🇪"), u8("Берлин")},
        {u8("Амстердам ① · игры"), std::nullopt, u8("Амстердам ①")},
        {u8("Амстердам · игры ①"), std::nullopt, u8("Амстердам")},
        {u8("Амстердам·игры"), std::nullopt, u8("Амстердам")},
        {u8("Амстердам · Игры"), std::nullopt, u8("Амстердам · Игры")},
        {u8("Рига ⑳"), std::nullopt, u8("Рига")},
        {u8("Рига ㉑"), std::nullopt, u8("Рига ㉑")},
        {u8("① Рига"), std::nullopt, u8("① Рига")},
        {u8("Рига\n"), std::nullopt, u8("Рига\n")},
        {u8("\u00a0Рига\u3000"), std::nullopt, u8("Рига")},
        {u8("Рига ②\n"), std::nullopt, u8("Рига")},
        {u8("Рига\n· игры\n"), std::nullopt, u8("Рига")},
        {u8("🇱🇻 ②"), u8("🇱🇻"), u""_s},
        {u""_s, std::nullopt, u""_s},
    };
    for (const auto& c : cases) {
        const auto label = ServerNodeName::split(c.label);
        EXPECT_EQ(label.flag, c.flag) << c.label.toStdString();
        EXPECT_EQ(label.name, c.name) << c.label.toStdString();
    }
}

TEST(ServerNodeName, FlagIsARegionalIndicatorCharacter) {
    EXPECT_TRUE(ServerNodeName::isFlag(u8("🇷🇺")));
    EXPECT_TRUE(ServerNodeName::isFlag(u8("🇷"))) << "a lone indicator counts too";
    EXPECT_FALSE(ServerNodeName::isFlag(u8("🏳")));
    EXPECT_FALSE(ServerNodeName::isFlag(u8("R")));
    EXPECT_FALSE(ServerNodeName::isFlag(u""));
}

TEST(ServerNodeName, GamesIdsHaveOneForm) {
    // The match must cover the whole id, in lower case, with at least one letter before "hy". The
    // "dehy-1\n" row would catch a pattern whose end anchor also accepts a final newline.
    const std::pair<const char*, bool> cases[] = {
        {"dehy-1", true},   {"fhy-42", true},   {"DEhy-1", false},   {"dehy-", false},
        {"de-hy-1", false}, {"dehy-1a", false}, {"dehy-1\n", false}, {"xdehy-1 ", false},
        {"hy-1", false},    {"de1", false},     {"", false},
    };
    for (const auto& [id, games] : cases)
        EXPECT_EQ(ServerNodeName::isGames(entrance(QString::fromUtf8(id), u"x"_s, u"n"_s)), games)
            << id;
}

TEST(ServerNodeName, NamesANodeFromItsOrdinaryEntrance) {
    // The relay stands first on purpose: taking the first entrance of "de" would give "Реле"
    // instead of "Франкфурт".
    const QList<ServerProfile::Entrance> entrances = {
        entrance(u"relay-de"_s, u8("🇩🇪 Реле"), u"de"_s, Path::relay),
        entrance(u"dehy-1"_s, u8("🇩🇪 Франкфурт · игры"), u"de"_s),
        entrance(u"de-1"_s, u8("🇩🇪 Франкфурт ①"), u"de"_s, Path::https),
        entrance(u"nlhy-1"_s, u8("🇳🇱 Амстердам · игры"), u"nl"_s),
        entrance(u"lv-relay"_s, u8("🇱🇻 Рига"), u"lv"_s, Path::relay),
        entrance(u"fi-1"_s, u8("🇫🇮 ②"), u"fi"_s),
    };
    EXPECT_EQ(ServerNodeName::of(u"de", entrances),
              (ServerNodeName::Label{u8("🇩🇪"), u8("Франкфурт")}));
    EXPECT_EQ(ServerNodeName::of(u"nl", entrances),
              (ServerNodeName::Label{u8("🇳🇱"), u8("Амстердам")}))
        << "a games entrance when the node has nothing else";
    EXPECT_EQ(ServerNodeName::of(u"lv", entrances), std::nullopt) << "relays never name a node";
    // "🇫🇮 ②" splits into a flag and an empty name, and a flag alone is not enough for a label.
    EXPECT_EQ(ServerNodeName::of(u"fi", entrances), std::nullopt) << "nothing left of the label";
    // Node ids are compared with case, so "DE" does not find the "de" entrances.
    EXPECT_EQ(ServerNodeName::of(u"DE", entrances), std::nullopt);
    EXPECT_EQ(ServerNodeName::of(u"", entrances), std::nullopt);
}
