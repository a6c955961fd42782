// The per-region games rules written from the booster's routes.
#include "core/XrayConfig.h"

#include "base/JsonText.h"

#include "TestSupport.h"

using namespace quelt;

namespace {

QString routesText(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A missing or mistyped level turns into an empty object or array, so unreadable text yields no
// rules here and the mismatch shows up in the comparison of the calling test.
QJsonArray routesRulesOf(const QString& config) {
    return JsonText::object(config)
        .value_or(QJsonObject{})
        .value(u"routing")
        .toObject()
        .value(u"rules")
        .toArray();
}

// Gives one entry per rule, in rule order. A rule without a text tag adds an empty string, so an
// index in this list is also the index in the rules array.
QStringList routesRuleTags(const QString& config) {
    QStringList tags;
    for (const QJsonValue& rule : routesRulesOf(config))
        tags.append(rule.toObject().value(u"ruleTag").toString());
    return tags;
}

// The "process" list of the first rule with the tag, or nothing.
std::optional<QStringList> programsOf(const QString& config, QStringView tag) {
    for (const QJsonValue& value : routesRulesOf(config)) {
        const QJsonObject rule = value.toObject();
        if (rule.value(u"ruleTag").toString() != tag) continue;
        QStringList programs;
        for (const QJsonValue& p : rule.value(u"process").toArray()) programs.append(p.toString());
        return programs;
    }
    // No rule with the tag gives nullopt, while a rule without a "process" list gives an empty
    // list, so a test can tell an absent rule from an empty one.
    return std::nullopt;
}

::testing::AssertionResult routesUntouched(const QString& result, const QString& input) {
    // Copies of a QString share one buffer until one of them is written to, so equal data pointers
    // show that the input itself came back. A parsed and rewritten text would have a buffer of its
    // own even when its characters are equal.
    if (result == input && result.constData() == input.constData())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "rewritten: " << result.toStdString();
}

// The default balancers make "auto" and "eu" usable but leave out "games-asia", which the tests of
// unusable regions depend on.
QString configWithRules(const char* rules, const char* balancers = R"([
        {"tag": "M", "selector": ["a"]}, {"tag": "games", "selector": ["b"]},
        {"tag": "games-eu", "selector": ["e"]}])") {
    // The spaces after the colons and the slashes in the log path matter: a rewritten text loses
    // the spaces and has its slashes escaped, and the test of the compact form looks for both.
    return routesText("{\"log\": {\"access\": \"/var/log/x\"}, \"routing\": {\"rules\": ") +
           routesText(rules) + ", \"balancers\": " + routesText(balancers) + "}}";
}

// A service configuration with its games rule naming X and Y.
const QString stored = configWithRules(R"([
    {"ruleTag": "quelt-dns"},
    {"ruleTag": "quelt-ru-ip", "outboundTag": "direct"},
    {"ruleTag": "quelt-games-proc", "type": "field", "process": ["X", "Y"], "balancerTag": "games"},
    {"ruleTag": "quelt-main", "balancerTag": "M"}])");

}  // namespace

// Once there is a games route, "auto" and "ru" are offered, and a further region needs a balancer
// named "games-" plus the region. The second configuration has no "quelt-ru-ip" rule and still
// offers "ru", so that region does not hang on the rule.
TEST(XrayConfigGameRoutes, RegionsAvailable) {
    EXPECT_EQ(XrayConfig::gameRegionsAvailable(stored), (QSet<QString>{"auto", "ru", "eu"}));
    const QString both = configWithRules(R"([{"ruleTag": "quelt-games", "balancerTag": "games"}])",
                                         R"([{"tag": "games", "selector": ["b"]},
                                             {"tag": "games-asia", "selector": ["s"]},
                                             {"tag": "games-eu", "selector": ["e"]}])");
    EXPECT_EQ(XrayConfig::gameRegionsAvailable(both), (QSet<QString>{"auto", "ru", "eu", "asia"}));
    // The default balancers "games" and "games-eu" are present here, but no games rule leads to
    // them, so not even "ru" is offered.
    const QString noGames = configWithRules(R"([{"ruleTag": "quelt-main", "balancerTag": "M"}])");
    EXPECT_TRUE(XrayConfig::gameRegionsAvailable(noGames).isEmpty());
}

TEST(XrayConfigGameRoutes, NothingUsableReturnsTheTextItself) {
    const QString noGames = configWithRules(R"([{"ruleTag": "quelt-main", "balancerTag": "M"}])");
    EXPECT_TRUE(routesUntouched(XrayConfig::withGameRoutes(noGames, {{{"Z"}, "ru"}}), noGames));
    // In order: no routes at all, a route whose entries all fail the program test, a region
    // without its balancer, a region that is not offered, a region in the wrong case, and a route
    // without entries. None leaves anything to write, so the text must come back without a
    // rewrite.
    const QList<QList<GameRoute>> unusable{
        {},
        {{{"-bad", ".bad", "/", "rel/"}, "ru"}},
        {{{"Z"}, "asia"}},  // no "games-asia" balancer
        {{{"Z"}, "us"}},
        {{{"Z"}, "RU"}},
        {{{}, "ru"}},
    };
    for (const QList<GameRoute>& routes : unusable)
        EXPECT_TRUE(routesUntouched(XrayConfig::withGameRoutes(stored, routes), stored));
    // The first rule alone would give a games route. The number after it makes the whole rules
    // array unusable, so nothing is edited.
    const QString malformed =
        configWithRules(R"([{"ruleTag": "quelt-games", "balancerTag": "games"}, 1])");
    EXPECT_TRUE(routesUntouched(XrayConfig::withGameRoutes(malformed, {{{"Z"}, "ru"}}), malformed));
}

TEST(XrayConfigGameRoutes, ProgramTest) {
    struct Case {
        QString entry;
        bool passes;
    };
    // An entry is either a plain name or a folder. A name starts with an ASCII letter or digit,
    // has at most 64 characters (64 pass, 65 fail) and holds no slash or line break, not even at
    // its end. A folder starts and ends with a slash, names something between them and has no ".."
    // segment, while "..." is an ordinary folder name.
    const Case cases[] = {
        {"Counter Strike 2", true},
        {"cs2.exe", true},
        {"a+b_c-d.e", true},
        {"9lives", true},
        {QString(64, u'a'), true},
        {QString(65, u'a'), false},
        {"-game", false},
        {".game", false},
        {"a/b", false},
        {"игра", false},
        {"game\n", false},
        {"", false},
        {"/Applications/Game.app/", true},
        {"/Games/.../x/", true},
        {"/Games/../x/", false},
        {"/", false},
        {"Games/", false},
    };
    for (const Case& c : cases) {
        const QString result = XrayConfig::withGameRoutes(stored, {{{c.entry}, "ru"}});
        // A rejected entry leaves no usable route, so the result is the stored text, which has no
        // "quelt-games-ru-proc" rule. The empty default then makes the lookup false instead of
        // failing on a missing list.
        const bool written =
            programsOf(result, u"quelt-games-ru-proc").value_or(QStringList{}).contains(c.entry);
        EXPECT_EQ(written, c.passes) << c.entry.toStdString();
    }
}

TEST(XrayConfigGameRoutes, AnEntryMovesOutOfTheServicesRuleAndAnEmptiedRuleGoes) {
    const QString moved = XrayConfig::withGameRoutes(stored, {{{"X"}, "ru"}});
    // The region's rule takes index 2, where the old games rule stood, and the reduced old rule
    // follows it. Xray uses the first rule that matches, so the order of these rules counts.
    EXPECT_EQ(routesRuleTags(moved), (QStringList{"quelt-dns", "quelt-ru-ip", "quelt-games-ru-proc",
                                                  "quelt-games-proc", "quelt-main"}));
    // The whole object is compared to show that "ru" goes to the "direct" outbound and carries no
    // balancerTag, unlike the other regions.
    EXPECT_EQ(routesRulesOf(moved).at(2).toObject(),
              (QJsonObject{{"type", "field"},
                           {"process", QJsonArray{"X"}},
                           {"ruleTag", "quelt-games-ru-proc"},
                           {"outboundTag", "direct"}}));
    EXPECT_EQ(routesRulesOf(moved).at(3).toObject(), (QJsonObject{{"type", "field"},
                                                                  {"process", QJsonArray{"Y"}},
                                                                  {"ruleTag", "quelt-games-proc"},
                                                                  {"balancerTag", "games"}}));

    // With both X and Y moved to "eu" the service's own rule has no programs left, and it is
    // dropped instead of being written with an empty "process" list.
    const QString emptied = XrayConfig::withGameRoutes(stored, {{{"X", "Y"}, "eu"}});
    EXPECT_EQ(routesRuleTags(emptied),
              (QStringList{"quelt-dns", "quelt-ru-ip", "quelt-games-eu-proc", "quelt-main"}));
    EXPECT_EQ(programsOf(emptied, u"quelt-games-eu-proc"), (QStringList{"X", "Y"}));
    EXPECT_EQ(routesRulesOf(emptied).at(2).toObject().value(u"balancerTag"),
              QJsonValue("games-eu"));
}

TEST(XrayConfigGameRoutes, TheLaterRegionWinsAndEntriesAreNotRepeated) {
    // The winner follows the order in which the region rules are written (ru, eu, auto), not the
    // order of the arguments. Z is given to eu first and to ru second, yet stays in eu; V is in ru
    // and auto and ends in auto. Y leaves the service's rule for ru, which keeps nothing else.
    const QString result = XrayConfig::withGameRoutes(
        stored, {{{"Z", "W"}, "eu"}, {{"Z", "Y", "V"}, "ru"}, {{"X", "N", "V"}, "auto"}});
    EXPECT_EQ(programsOf(result, u"quelt-games-ru-proc"), (QStringList{"Y"}));
    EXPECT_EQ(programsOf(result, u"quelt-games-eu-proc"), (QStringList{"Z", "W"}));
    EXPECT_EQ(programsOf(result, u"quelt-games-proc"), (QStringList{"X", "N", "V"}))
        << "old entries first, then new ones in route and entry order";
    EXPECT_EQ(routesRuleTags(result),
              (QStringList{"quelt-dns", "quelt-ru-ip", "quelt-games-ru-proc", "quelt-games-eu-proc",
                           "quelt-games-proc", "quelt-main"}));
}

TEST(XrayConfigGameRoutes, OnlyTheFirstRuleOfARegionIsTakenOverAndBothGo) {
    const QString config = configWithRules(R"([
        {"ruleTag": "quelt-games-proc", "process": ["A"], "balancerTag": "games"},
        {"ruleTag": "quelt-games-eu-proc", "process": ["B"], "balancerTag": "games-eu"},
        {"ruleTag": "quelt-main"},
        {"ruleTag": "quelt-games-eu-proc", "process": ["C"], "balancerTag": "games-eu"}])");
    // The first eu rule gives B, and D is added to it. The second eu rule is removed without its
    // program C being carried over. The new rules start at index 0, where the first old games rule
    // stood, with eu ahead of auto.
    const QString result = XrayConfig::withGameRoutes(config, {{{"D"}, "eu"}});
    EXPECT_EQ(routesRuleTags(result),
              (QStringList{"quelt-games-eu-proc", "quelt-games-proc", "quelt-main"}));
    EXPECT_EQ(programsOf(result, u"quelt-games-eu-proc"), (QStringList{"B", "D"}));
}

TEST(XrayConfigGameRoutes, Placement) {
    struct Case {
        const char* name;
        const char* rules;
        qsizetype at;  // where the new "quelt-games-ru-proc" rule lands
    };
    // The place is looked for in this order: the first old per-region rule, behind the first
    // "quelt-ru-ip", before the first "quelt-main", the end. In the second case "quelt-main" at
    // index 1 comes earlier, but "quelt-ru-ip" at index 2 decides, which gives 3. A plain
    // "quelt-games" rule is not an old per-region rule: it stays and does not set the place.
    const Case cases[] = {
        {"where the first old games rule stood", R"([
            {"ruleTag": "r0"}, {"ruleTag": "r1"}, {"ruleTag": "quelt-ru-ip"},
            {"ruleTag": "quelt-games-proc", "process": ["A"], "balancerTag": "games"},
            {"ruleTag": "r4"}, {"ruleTag": "r5"}, {"ruleTag": "r6"},
            {"ruleTag": "quelt-games-eu-proc", "process": ["B"], "balancerTag": "games-eu"}])",
         3},
        {"after the first quelt-ru-ip", R"([
            {"ruleTag": "quelt-games", "balancerTag": "games"}, {"ruleTag": "quelt-main"},
            {"ruleTag": "quelt-ru-ip"}, {"ruleTag": "quelt-ru-ip"}])",
         3},
        {"before the first quelt-main", R"([
            {"ruleTag": "quelt-games", "balancerTag": "games"}, {"ruleTag": "x"},
            {"ruleTag": "quelt-main"}, {"ruleTag": "quelt-main"}])",
         2},
        {"at the end", R"([{"ruleTag": "quelt-games", "balancerTag": "games"}, {"ruleTag": "x"}])",
         2},
        {"at 0 when only games rules were there",
         R"([{"ruleTag": "quelt-games-proc", "process": ["A"], "balancerTag": "games"}])", 0},
    };
    for (const Case& c : cases) {
        const QString result =
            XrayConfig::withGameRoutes(configWithRules(c.rules), {{{"Z"}, "ru"}});
        // A missing rule gives an index of -1, which no case expects, so a text that was not
        // rewritten fails too.
        EXPECT_EQ(routesRuleTags(result).indexOf("quelt-games-ru-proc"), c.at) << c.name;
    }
}

TEST(XrayConfigGameRoutes, AChangedTextIsCompactAndRoutesAlreadyInPlaceChangeNothing) {
    const QString result = XrayConfig::withGameRoutes(stored, {{{"Z"}, "auto"}});
    // No value in the stored configuration contains a space, so a space found here could come just
    // from the layout.
    EXPECT_FALSE(result.contains(u' '));
    EXPECT_TRUE(result.contains(u"\"\\/var\\/log\\/x\""));
    // Z is already in the games rule, and that first games rule still names the "games" balancer,
    // so the route is found and the edit compares equal. Here the text stays because nothing
    // differs, not because the games route is gone.
    EXPECT_TRUE(routesUntouched(XrayConfig::withGameRoutes(result, {{{"Z"}, "auto"}}), result));
}

// The rewrite is meant for the configuration as stored: its output's first
// games rule may send games direct, so the output has no games route and
// later routes are not applied to it. Callers keep the stored text.
TEST(XrayConfigGameRoutes, RewritingARewrittenTextChangesNothing) {
    const QString once = XrayConfig::withGameRoutes(stored, {{{"X"}, "ru"}});
    EXPECT_EQ(XrayConfig::gamesRoute(once), std::nullopt);
    EXPECT_TRUE(routesUntouched(XrayConfig::withGameRoutes(once, {{{"Y"}, "eu"}}), once));
    // The same route that did nothing above takes effect on the stored text, which still has its
    // games route.
    const QString fromStored = XrayConfig::withGameRoutes(stored, {{{"Y"}, "eu"}});
    EXPECT_EQ(programsOf(fromStored, u"quelt-games-eu-proc"), (QStringList{"Y"}));
}

TEST(XrayConfigGameRoutes, GameProgramsExtendTheOneGamesRule) {
    // The second argument holds folders and the third custom entries. Both accept absolute folders
    // alone, so the bare names "bad" and "name" are skipped, although withGameRoutes would take
    // such names. "/A/" comes three times and is written once, after the programs already there.
    const QString result =
        XrayConfig::withGamePrograms(stored, {"/A/", "bad", "/A/"}, {"/B/", "/A/", "name"});
    EXPECT_EQ(programsOf(result, u"quelt-games-proc"), (QStringList{"X", "Y", "/A/", "/B/"}));
    EXPECT_EQ(routesRuleTags(result), routesRuleTags(stored));
    EXPECT_TRUE(routesUntouched(XrayConfig::withGamePrograms(stored, {"X/"}, {"bad"}), stored));
    const QString already = configWithRules(R"([
        {"ruleTag": "quelt-games-proc", "process": ["/A/"], "balancerTag": "games"}])");
    EXPECT_TRUE(routesUntouched(XrayConfig::withGameFolders(already, {"/A/"}), already));
}

TEST(XrayConfigGameRoutes, GameProgramsCreateTheRuleOnlyForCustomEntries) {
    const QString config = configWithRules(R"([
        {"ruleTag": "quelt-ru-ip"}, {"ruleTag": "quelt-games", "balancerTag": "games"},
        {"ruleTag": "quelt-main"}])");
    // There is a games route but no "quelt-games-proc" rule to extend, and folders by themselves
    // do not create one.
    EXPECT_TRUE(routesUntouched(XrayConfig::withGameFolders(config, {"/A/"}), config));

    // The custom entry "/B/" is enough to create the rule, and the folder "/A/" is then written
    // too, ahead of it. The new rule lands before "quelt-games", so that it is tried first.
    const QString result = XrayConfig::withGamePrograms(config, {"/A/"}, {"/B/", "/A/"});
    EXPECT_EQ(routesRuleTags(result),
              (QStringList{"quelt-ru-ip", "quelt-games-proc", "quelt-games", "quelt-main"}));
    EXPECT_EQ(routesRulesOf(result).at(1).toObject(),
              (QJsonObject{{"type", "field"},
                           {"process", QJsonArray{"/A/", "/B/"}},
                           {"balancerTag", "games"},
                           {"ruleTag", "quelt-games-proc"}}));

    // A games-proc rule without programs stays beside the new one.
    const QString bare = configWithRules(R"([
        {"ruleTag": "quelt-games-proc", "balancerTag": "games"}, {"ruleTag": "quelt-main"}])");
    EXPECT_EQ(routesRuleTags(XrayConfig::withGamePrograms(bare, {}, {"/B/"})),
              (QStringList{"quelt-games-proc", "quelt-games-proc", "quelt-main"}));
    // Without a games rule there is no balancer the new rule could name, so a custom entry creates
    // nothing.
    const QString noRoute = configWithRules(R"([{"ruleTag": "quelt-main"}])");
    EXPECT_TRUE(routesUntouched(XrayConfig::withGamePrograms(noRoute, {}, {"/B/"}), noRoute));
}
