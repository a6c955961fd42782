// The common frame, the games balancer, the pinned entrance and the sites
// sent direct.
#include "core/XrayConfig.h"

#include "base/JsonText.h"

#include "TestSupport.h"

#include <thread>

using namespace quelt;
using namespace Qt::StringLiterals;

namespace {

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The check is an EXPECT because the ASSERT macros return without a value and cannot be used in a
// function that returns one. The failure is recorded with the text, and the empty object lets the
// caller go on.
QJsonObject parsed(const QString& config) {
    const std::optional<QJsonObject> root = JsonText::object(config);
    EXPECT_TRUE(root) << config.toStdString();
    return root.value_or(QJsonObject{});
}

QJsonArray rulesOf(const QString& config) {
    return parsed(config).value(u"routing").toObject().value(u"rules").toArray();
}

// A rule whose tag is missing or not text adds an empty string, so positions in this list match
// those of the rules. The placement cases for the user rule expect such an empty entry.
QStringList ruleTags(const QString& config) {
    QStringList tags;
    for (const QJsonValue& rule : rulesOf(config))
        tags.append(rule.toObject().value(u"ruleTag").toString());
    return tags;
}

// The same text object, not a rewrite that happens to compare equal.
::testing::AssertionResult isUntouched(const QString& result, const QString& input) {
    // constData() does not detach, so the check itself cannot give either string a new buffer, as
    // a call to the non-const data() could.
    if (result == input && result.constData() == input.constData())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "rewritten: " << result.toStdString();
}

bool isCompact(const QString& config) {
    return !config.contains(u'\n') && !config.contains(u": ") && !config.contains(u", ");
}

// A service configuration: an ordinary balancer M (a, b) used by
// "quelt-main", the games balancer "games" (b, c) used by "quelt-games-proc".
const char* const serviceConfig = R"({
    "outbounds": [
        {"tag": "a", "protocol": "vless"}, {"tag": "b", "protocol": "vless"},
        {"tag": "c", "protocol": "vless"}, {"tag": "direct", "protocol": "freedom"}
    ],
    "routing": {
        "rules": [
            {"type": "field", "ruleTag": "quelt-dns", "outboundTag": "dns-out"},
            {"type": "field", "ruleTag": "quelt-games-proc", "process": ["game.exe"], "balancerTag": "games"},
            {"type": "field", "ruleTag": "quelt-main", "network": "tcp,udp", "balancerTag": "M"}
        ],
        "balancers": [
            {"tag": "M", "selector": ["a", "b"]},
            {"tag": "games", "selector": ["b", "c"], "fallbackTag": "direct"}
        ]
    },
    "note": "https://site.test/path"
})";

}  // namespace

// --- The common frame ----------------------------------------------------------

TEST(XrayConfigFrame, UnreadableTextGivesEmptyAnswersAndThrowingEditorsFail) {
    // Valid JSON is not enough: an array or a text at the root is treated like broken JSON, as are
    // an empty input and a trailing comma.
    for (const char* input : {"not json", "[]", "\"text\"", "", "{\"a\":1,}"}) {
        const QString config = text(input);
        SCOPED_TRACE(input);
        EXPECT_EQ(XrayConfig::gamesRoute(config), std::nullopt);
        EXPECT_TRUE(XrayConfig::balancerTags(config).isEmpty());
        EXPECT_TRUE(XrayConfig::gamesEntrances(config).isEmpty());
        EXPECT_TRUE(XrayConfig::endpoints(config).isEmpty());
        EXPECT_TRUE(XrayConfig::probeTargets(config).isEmpty());
        EXPECT_TRUE(XrayConfig::gameRegionsAvailable(config).isEmpty());
        EXPECT_FALSE(XrayConfig::hasRussianDirect(config));
        // The editors that return std::expected report the failure, so a caller can tell an
        // unreadable text from one that needed no change.
        EXPECT_EQ(XrayConfig::withoutGames(config), std::unexpected(XrayFailure::unreadable()));
        EXPECT_EQ(XrayConfig::pin(config, "a"), std::unexpected(XrayFailure::unreadable()));
        EXPECT_EQ(XrayConfig::withDirect(config, {"a.test"}),
                  std::unexpected(XrayFailure::unreadable()));
        // These two editors return a plain string and have no way to report an error. They hand
        // back the input, so unreadable text looks the same as nothing to do.
        EXPECT_TRUE(
            isUntouched(XrayConfig::withGameRoutes(config, {{{"game.exe"}, "ru"}}), config));
        EXPECT_TRUE(isUntouched(XrayConfig::withGamePrograms(config, {}, {"/Games/X/"}), config));
    }
}

TEST(XrayConfigFrame, AnEmptyObjectAnswersEmptyAndComesBackAsItWas) {
    // An empty object is readable, so the editors succeed here, in contrast to the inputs of the
    // test above. There are no rules to remove or pin, and the result is the input itself.
    const QString config = text("{}");
    EXPECT_EQ(XrayConfig::gamesRoute(config), std::nullopt);
    EXPECT_TRUE(XrayConfig::balancerTags(config).isEmpty());
    EXPECT_TRUE(XrayConfig::gamesEntrances(config).isEmpty());
    const auto result = XrayConfig::withoutGames(config);
    ASSERT_TRUE(result);
    EXPECT_TRUE(isUntouched(*result, config));
    EXPECT_TRUE(isUntouched(XrayConfig::pin(config, "a").value(), config));
}

TEST(XrayConfigFrame, AnUnchangedIndentedInputComesBackIdentical) {
    // Keys out of order, indentation and an escaped slash all stay.
    const QString config = text(R"({
        "routing": {"rules": [{"ruleTag": "quelt-main", "balancerTag": "M"}],
                    "balancers": [{"tag": "M", "selector": ["a"]}]},
        "inbounds": [], "note": "a\/b"
    })");
    // Each of the three calls has nothing to do: there is no games rule, no selector lists "zzz",
    // and the list of sites is empty. Writing the document out again would lose its layout.
    EXPECT_TRUE(isUntouched(XrayConfig::withoutGames(config).value(), config));
    EXPECT_TRUE(isUntouched(XrayConfig::pin(config, "zzz").value(), config));
    EXPECT_TRUE(isUntouched(XrayConfig::withDirect(config, {}).value(), config));
}

TEST(XrayConfigFrame, AChangedDocumentIsCompactKeepsEverythingElseAndEscapesSlashes) {
    // The two large numbers catch a detour through double. 9007199254740993 is 2^53 + 1, which a
    // double cannot hold and would turn into 9007199254740992; -9223372036854775808 is the lowest
    // 64-bit integer.
    const QString config = text(R"({
        "routing": {"domainStrategy": "AsIs",
                    "rules": [{"ruleTag": "quelt-games", "balancerTag": "games"},
                              {"ruleTag": "quelt-main", "outboundTag": "proxy"}]},
        "big": 9007199254740993, "huge": -9223372036854775808, "ratio": 0.25,
        "url": "https://site.test/a/b", "name": "Привет", "flag": false, "none": null
    })");
    const auto result = XrayConfig::withoutGames(config);
    ASSERT_TRUE(result);
    EXPECT_TRUE(isCompact(*result)) << result->toStdString();
    // The slash is written as a backslash and a slash, which JSON reads as the same character, so
    // the parsed value is unchanged.
    EXPECT_TRUE(result->contains(u"\"https:\\/\\/site.test\\/a\\/b\"")) << result->toStdString();
    EXPECT_TRUE(result->contains(u"9007199254740993")) << "large integers survive";
    EXPECT_TRUE(result->contains(u"-9223372036854775808"));
    EXPECT_TRUE(result->contains(u"\"Привет\"")) << "non-ASCII written as UTF-8";

    // The expected document is the input with its rules cut down to the second one. QJsonObject
    // compares by key and value, so the order in which keys are written does not matter here.
    QJsonObject expected = parsed(config);
    QJsonObject routing = expected.value(u"routing").toObject();
    routing.insert(u"rules", QJsonArray{rulesOf(config).at(1)});
    expected.insert(u"routing", routing);
    EXPECT_EQ(parsed(*result), expected);
}

// --- Games balancer ---------------------------------------------------------------

TEST(XrayConfigGames, GamesRouteIsTheFirstGamesRulesBalancer) {
    // The search goes from the first rule whose tag starts with "quelt-games" to its balancerTag,
    // and from there to the balancer of that name, whose selector and fallbackTag fill the answer.
    const auto route = XrayConfig::gamesRoute(text(serviceConfig));
    EXPECT_EQ(route, (XrayConfig::GamesRoute{"games", {"b", "c"}, QString("direct")}));
}

TEST(XrayConfigGames, GamesRouteCases) {
    struct Case {
        const char* name;
        const char* routing;
        std::optional<XrayConfig::GamesRoute> route;
    };
    const auto route = [](QString balancer, QStringList entrances,
                          std::optional<QString> fallback) {
        return std::optional(XrayConfig::GamesRoute{balancer, entrances, fallback});
    };
    // The first match decides at both steps, even when it turns out useless. A first games rule
    // without a balancer ends the search, and so does a first balancer "g" whose selector [1]
    // holds no text, although a later one would do. Entrances keep their duplicates, a fallback
    // that is not text counts as absent, and one entry that is not an object voids the rules or
    // balancers array it is in.
    const Case cases[] = {
        {"first games rule has no balancer, a later one does",
         R"({"rules": [{"ruleTag": "quelt-games-ru-proc", "outboundTag": "direct"},
                       {"ruleTag": "quelt-games-proc", "balancerTag": "g"}],
             "balancers": [{"tag": "g", "selector": ["x"]}]})",
         std::nullopt},
        {"empty selector", R"({"rules": [{"ruleTag": "quelt-games", "balancerTag": "g"}],
             "balancers": [{"tag": "g", "selector": []}]})",
         std::nullopt},
        {"fallback that is a number", R"({"rules": [{"ruleTag": "quelt-games", "balancerTag": "g"}],
             "balancers": [{"tag": "g", "selector": ["x", "x"], "fallbackTag": 3}]})",
         route("g", {"x", "x"}, std::nullopt)},
        {"two balancers with the tag: only the first is looked at",
         R"({"rules": [{"ruleTag": "quelt-games", "balancerTag": "g"}],
             "balancers": [{"selector": ["untagged"]}, {"tag": "g", "selector": [1]},
                           {"tag": "g", "selector": ["y"]}]})",
         std::nullopt},
        {"balancers without a tag are passed over",
         R"({"rules": [{"ruleTag": "quelt-games", "balancerTag": "g"}],
             "balancers": [{"tag": 1, "selector": ["n"]}, {"tag": "g", "selector": ["y"]}]})",
         route("g", {"y"}, std::nullopt)},
        {"prefix test is case-sensitive",
         R"({"rules": [{"ruleTag": "Quelt-games", "balancerTag": "g"}],
             "balancers": [{"tag": "g", "selector": ["y"]}]})",
         std::nullopt},
        {"rules hold one string",
         R"({"rules": [{"ruleTag": "quelt-games", "balancerTag": "g"}, "x"],
             "balancers": [{"tag": "g", "selector": ["y"]}]})",
         std::nullopt},
        {"no balancer matches", R"({"rules": [{"ruleTag": "quelt-games", "balancerTag": "g"}],
             "balancers": [{"tag": "h", "selector": ["y"]}]})",
         std::nullopt},
        {"balancers not an array of objects",
         R"({"rules": [{"ruleTag": "quelt-games", "balancerTag": "g"}],
             "balancers": [{"tag": "g", "selector": ["y"]}, null]})",
         std::nullopt},
    };
    for (const Case& c : cases) {
        const QString config = text("{\"routing\": ") + text(c.routing) + "}";
        EXPECT_EQ(XrayConfig::gamesRoute(config), c.route) << c.name;
    }
}

TEST(XrayConfigGames, BalancerTagsSkipMissingAndNonTextTags) {
    // The tags come in document order with duplicates kept. An empty text is still a tag; a
    // missing one and the number 5 are not.
    const QString config = text(R"({"routing": {"balancers": [
        {"tag": "b"}, {"selector": []}, {"tag": 5}, {"tag": ""}, {"tag": "a"}, {"tag": "b"}]}})");
    EXPECT_EQ(XrayConfig::balancerTags(config), (QStringList{"b", "", "a", "b"}));
}

TEST(XrayConfigGames, GamesEntrancesAreThoseNoOrdinaryRuleUses) {
    // The games balancer offers b and c and the ordinary balancer M offers a and b. Since b is
    // shared, c alone is left.
    EXPECT_EQ(XrayConfig::gamesEntrances(text(serviceConfig)), (QSet<QString>{"c"}));
}

TEST(XrayConfigGames, GamesEntrancesCountEveryKindOfGamesBalancer) {
    // "games-eu" no rule uses; "special" only a games rule uses; "spare" nobody.
    const QString config = text(R"({"routing": {
        "rules": [{"ruleTag": "quelt-main", "balancerTag": "M"},
                  {"ruleTag": "quelt-games-x", "balancerTag": "special"},
                  {"balancerTag": "M2"}],
        "balancers": [{"tag": "M", "selector": ["a"]}, {"tag": "M2", "selector": ["e"]},
                      {"tag": "games-eu", "selector": ["eu1", "a", "e"]},
                      {"tag": "special", "selector": ["s1"]}, {"tag": "spare", "selector": ["z"]}]}})");
    // The games balancers offer eu1, a, e and s1. The ordinary rules reach a through M and e
    // through M2, and those are taken away. The rule for M2 has no tag and still counts as
    // ordinary. The entrance z is left out because "spare" is neither named like a games balancer
    // nor used by a games rule.
    EXPECT_EQ(XrayConfig::gamesEntrances(config), (QSet<QString>{"eu1", "s1"}));
}

TEST(XrayConfigGames, GamesVia) {
    const XrayConfig::GamesRoute withFallback{"games", {"b"}, QString("direct")};
    const XrayConfig::GamesRoute without{"games", {"b"}, std::nullopt};
    // An absent tag and an empty one mean different things: nullopt gives no answer, while an
    // empty text gives the route's fallback.
    EXPECT_EQ(XrayConfig::gamesVia(withFallback, std::nullopt), std::nullopt);
    EXPECT_EQ(XrayConfig::gamesVia(withFallback, QString("")), QString("direct"));
    EXPECT_EQ(XrayConfig::gamesVia(withFallback, QString("b")), QString("b"));
    // An empty tag asks for the fallback, and a route without one has no answer to give.
    EXPECT_EQ(XrayConfig::gamesVia(without, QString("")), std::nullopt);
    // With three arguments the last one alone decides, by the same rules as above. Whether an
    // entrance is pinned, here "a" or none, changes nothing.
    for (const std::optional<QString>& pinned :
         {std::optional<QString>{}, std::optional<QString>("a")}) {
        EXPECT_EQ(XrayConfig::gamesVia(withFallback, pinned, std::nullopt), std::nullopt);
        EXPECT_EQ(XrayConfig::gamesVia(withFallback, pinned, QString("")), QString("direct"));
        // "c" is returned as given although the route lists just "b", so the tag is not checked
        // against the route's entrances.
        EXPECT_EQ(XrayConfig::gamesVia(withFallback, pinned, QString("c")), QString("c"));
    }
}

TEST(XrayConfigGames, WithoutGamesRemovesEveryGamesRuleAndKeepsTheRest) {
    // A rule goes if its tag is text starting with "quelt-games". The numeric tag 7 and the
    // missing tag do not match, so those rules stay, in their old order.
    const QString config = text(R"({"routing": {"rules": [
        {"ruleTag": 7, "outboundTag": "x"}, {"ruleTag": "quelt-games-ru-proc"},
        {"outboundTag": "y"}, {"ruleTag": "quelt-games"}, {"ruleTag": "quelt-main"}],
        "balancers": [{"tag": "games", "selector": ["b"]}]}})");
    const auto result = XrayConfig::withoutGames(config);
    ASSERT_TRUE(result);
    const QJsonArray rules = rulesOf(*result);
    ASSERT_EQ(rules.size(), 3);
    EXPECT_EQ(rules.at(0).toObject().value(u"ruleTag"), QJsonValue(7));
    EXPECT_EQ(rules.at(1).toObject().value(u"outboundTag"), QJsonValue("y"));
    EXPECT_EQ(rules.at(2).toObject().value(u"ruleTag"), QJsonValue("quelt-main"));
    // The "games" balancer stays although no rule uses it any more: the edit is limited to the
    // rules.
    EXPECT_EQ(parsed(*result).value(u"routing").toObject().value(u"balancers"),
              parsed(config).value(u"routing").toObject().value(u"balancers"));
}

TEST(XrayConfigGames, WithoutGamesLeavesAMalformedRulesArrayAlone) {
    // The text after the games rule makes the array unusable, so the games rule stays in place.
    // The call still succeeds, because the document as a whole can be read.
    const QString config = text(R"({"routing": {"rules": [{"ruleTag": "quelt-games"}, "x"]}})");
    EXPECT_TRUE(isUntouched(XrayConfig::withoutGames(config).value(), config));
}

// --- Pinned entrance ---------------------------------------------------------------

TEST(XrayConfigPin, PinsOrdinaryRulesAndGamesRulesWhoseBalancerOffersTheEntrance) {
    const QString config = text(serviceConfig);
    {
        // M offers a and b, "games" offers b and c. Pinning "a" therefore changes "quelt-main"
        // alone, whose balancerTag is replaced by an outboundTag.
        const auto pinned = XrayConfig::pin(config, "a");
        ASSERT_TRUE(pinned);
        const QJsonArray rules = rulesOf(*pinned);
        EXPECT_EQ(rules.at(2).toObject(), (QJsonObject{{"type", "field"},
                                                       {"ruleTag", "quelt-main"},
                                                       {"network", "tcp,udp"},
                                                       {"outboundTag", "a"}}));
        EXPECT_EQ(rules.at(1), rulesOf(config).at(1)) << "games keep their balancer";
        EXPECT_EQ(rules.at(0), rulesOf(config).at(0));
        // The balancers are left as they were, including M, which no rule names after the pin.
        EXPECT_EQ(parsed(*pinned).value(u"routing").toObject().value(u"balancers"),
                  parsed(config).value(u"routing").toObject().value(u"balancers"));
        EXPECT_TRUE(isCompact(*pinned));
        EXPECT_TRUE(pinned->contains(u"https:\\/\\/site.test\\/path"));
    }
    {
        // Both balancers offer "b", so the games rule is pinned along with the ordinary one and
        // loses its balancerTag too.
        const auto pinned = XrayConfig::pin(config, "b");
        ASSERT_TRUE(pinned);
        const QJsonArray rules = rulesOf(*pinned);
        EXPECT_EQ(rules.at(1).toObject().value(u"outboundTag"), QJsonValue("b"));
        EXPECT_FALSE(rules.at(1).toObject().contains(u"balancerTag"));
        EXPECT_EQ(rules.at(2).toObject().value(u"outboundTag"), QJsonValue("b"));
    }
    // The edit starts when the balancer of an ordinary rule offers the entrance. "c" is offered by
    // the games balancer alone, and "zzz" and the empty tag by none, so all three succeed without
    // a change.
    for (const char* untouched : {"c", "zzz", ""})
        EXPECT_TRUE(isUntouched(XrayConfig::pin(config, untouched).value(), config)) << untouched;
}

TEST(XrayConfigPin, Cases) {
    struct Case {
        const char* name;
        const char* routing;
        const char* to;
        // Expected "outboundTag"/"balancerTag" of each rule after pinning, or
        // empty when the text must come back untouched.
        QStringList expected;
    };
    // Pinning works in two steps. First the balancer of some ordinary rule must offer the
    // entrance; if none does, nothing changes. Then the ordinary rules that have a balancer are
    // pinned, even one like N whose selector holds just "z", while a games rule is pinned if its
    // own balancer offers the entrance. Where two balancers share a tag, the first one counts: in
    // the fourth case the first G offers "x", so the games rule keeps its balancer.
    const Case cases[] = {
        {"a second ordinary rule is pinned whatever its balancer offers",
         R"({"rules": [{"balancerTag": "M"}, {"ruleTag": 3, "balancerTag": "N"}, {"outboundTag": "x"}],
             "balancers": [{"tag": "M", "selector": ["a"]}, {"tag": "N", "selector": ["z"]}]})",
         "a",
         {"out:a", "out:a", "out:x"}},
        {"an old outboundTag is replaced",
         R"({"rules": [{"balancerTag": "M", "outboundTag": "old"}],
             "balancers": [{"tag": "M", "selector": ["a"]}]})",
         "a",
         {"out:a"}},
        {"only the first balancer of a tag decides",
         R"({"rules": [{"balancerTag": "M"}],
             "balancers": [{"tag": "M", "selector": ["x"]}, {"tag": "M", "selector": ["a"]}]})",
         "a",
         {}},
        {"the quick test sees later balancers, but the first decides the games rule",
         R"({"rules": [{"balancerTag": "N"}, {"ruleTag": "quelt-games", "balancerTag": "G"}],
             "balancers": [{"tag": "N", "selector": ["a"]}, {"tag": "G", "selector": ["x"]},
                           {"tag": "G", "selector": ["a"]}]})",
         "a",
         {"out:a", "bal:G"}},
        {"games rules alone never start the edit",
         R"({"rules": [{"ruleTag": "quelt-games", "balancerTag": "G"}, {"outboundTag": "a"}],
             "balancers": [{"tag": "G", "selector": ["a"]}]})",
         "a",
         {}},
        {"a rules array with a non-object",
         R"({"rules": [{"balancerTag": "M"}, 1], "balancers": [{"tag": "M", "selector": ["a"]}]})",
         "a",
         {}},
        {"an empty tag is pinned when a selector lists it",
         R"({"rules": [{"balancerTag": "M"}], "balancers": [{"tag": "M", "selector": [""]}]})",
         "",
         {"out:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString config = text("{\"routing\": ") + text(c.routing) + "}";
        const auto result = XrayConfig::pin(config, text(c.to));
        ASSERT_TRUE(result);
        // An untouched text is checked by its buffer and not by its targets, so the comparison
        // below is skipped.
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(isUntouched(*result, config));
            continue;
        }
        QStringList targets;
        for (const QJsonValue& value : rulesOf(*result)) {
            const QJsonObject rule = value.toObject();
            // The balancerTag is looked at first. A rule that got its outboundTag but wrongly kept
            // the balancerTag therefore shows as "bal:" and fails the case.
            targets.append(rule.contains(u"balancerTag")
                               ? "bal:" + rule.value(u"balancerTag").toString()
                               : "out:" + rule.value(u"outboundTag").toString());
        }
        EXPECT_EQ(targets, c.expected);
    }
}

TEST(XrayConfigPin, PinningAPinnedTextAgainChangesNothing) {
    // After the first pin "quelt-main" has no balancerTag left, so no ordinary rule offers "b".
    // The games rule still does, but it cannot start the edit. To change the entrance, pin has to
    // be given the text from before the first pin.
    const QString once = XrayConfig::pin(text(serviceConfig), "a").value();
    EXPECT_TRUE(isUntouched(XrayConfig::pin(once, "b").value(), once));
}

// --- Sites sent direct -------------------------------------------------------------

TEST(XrayConfigDirect, AnEmptyListReturnsTheTextUnread) {
    // The empty list is answered before the text is parsed, so even broken JSON comes back as a
    // success. With one site in the list the same text would fail as unreadable.
    const QString notJson = text("not json");
    EXPECT_TRUE(isUntouched(XrayConfig::withDirect(notJson, {}).value(), notJson));
}

TEST(XrayConfigDirect, TheRuleGoesAfterTheHeadRulesToTheDirectOutbound) {
    // "quelt-dns" and "quelt-check" form the head, and the user rule follows them at index 2.
    // "quelt-rudns" is a head rule as well, but it comes after "quelt-main" has ended the head, so
    // it does not pull the rule further down.
    const QString config = text(R"({
        "outbounds": [{"tag": "free", "protocol": "freedom"}, {"tag": "direct", "protocol": "freedom",
                      "settings": {}}],
        "routing": {"domainStrategy": "AsIs", "rules": [
            {"ruleTag": "quelt-dns"}, {"ruleTag": "quelt-check"}, {"ruleTag": "quelt-main"},
            {"ruleTag": "quelt-rudns"}]}})");
    const auto result = XrayConfig::withDirect(config, {"b.test", "a.test", "b.test"});
    ASSERT_TRUE(result);
    const QJsonObject root = parsed(*result);
    // An outbound with the tag "direct" and the protocol "freedom" is used even though it has
    // "settings" and the plain "free" stands before it.
    EXPECT_EQ(root.value(u"outbounds"), parsed(config).value(u"outbounds")) << "no new outbound";
    EXPECT_EQ(root.value(u"routing").toObject().value(u"domainStrategy"), QJsonValue("AsIs"));
    EXPECT_EQ(ruleTags(*result), (QStringList{"quelt-dns", "quelt-check", "quelt-user-direct",
                                              "quelt-main", "quelt-rudns"}));
    // The sites are written in the given order and b.test appears twice: duplicates are not
    // removed. In Xray the prefix "domain:" matches the name and its subdomains.
    EXPECT_EQ(
        rulesOf(*result).at(2).toObject(),
        (QJsonObject{{"type", "field"},
                     {"domain", QJsonArray{"domain:b.test", "domain:a.test", "domain:b.test"}},
                     {"outboundTag", "direct"},
                     {"ruleTag", "quelt-user-direct"}}));
}

TEST(XrayConfigDirect, ChoiceOfTheDirectOutbound) {
    struct Case {
        const char* name;
        const char* outbounds;
        const char* tag;
        bool added;
    };
    // The choice has three steps: a freedom outbound tagged "direct", then the first freedom
    // outbound without a "settings" key, then a new "quelt-direct". The key itself counts, so
    // "settings": null rules out f0 and f1 is taken. If the outbound found in the second step has
    // an empty tag, the search goes straight to the new one and "f" is not tried. A "direct" of
    // another protocol is not accepted.
    const Case cases[] = {
        {"tagged direct wins over an earlier plain freedom",
         R"([{"tag": "free", "protocol": "freedom"}, {"tag": "direct", "protocol": "freedom"}])",
         "direct", false},
        {"the first freedom without settings",
         R"([{"tag": "f0", "protocol": "freedom", "settings": null},
             {"tag": "f1", "protocol": "freedom"}, {"tag": "f2", "protocol": "freedom"}])",
         "f1", false},
        {"a freedom with settings of any value does not count",
         R"([{"tag": "f", "protocol": "freedom", "settings": {}}])", "quelt-direct", true},
        {"the first fitting outbound has no usable tag: no further one is tried",
         R"([{"tag": "", "protocol": "freedom"}, {"tag": "f", "protocol": "freedom"}])",
         "quelt-direct", true},
        {"direct of another protocol", R"([{"tag": "direct", "protocol": "blackhole"}])",
         "quelt-direct", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString config = text("{\"outbounds\": ") + text(c.outbounds) + "}";
        const auto result = XrayConfig::withDirect(config, {"a.test"});
        ASSERT_TRUE(result);
        EXPECT_EQ(rulesOf(*result).at(0).toObject().value(u"outboundTag"), QJsonValue(c.tag));
        QJsonArray outbounds = parsed(config).value(u"outbounds").toArray();
        // The new outbound is expected at the end. Xray sends traffic that no rule matches to the
        // first outbound, so putting it in front of existing ones would change that default.
        if (c.added)
            outbounds.append(QJsonObject{{"tag", "quelt-direct"}, {"protocol", "freedom"}});
        EXPECT_EQ(parsed(*result).value(u"outbounds"), outbounds);
    }
}

TEST(XrayConfigDirect, BuildsWhatIsMissing) {
    const QJsonObject expectedRule{{"type", "field"},
                                   {"domain", QJsonArray{"domain:a.test"}},
                                   {"outboundTag", "quelt-direct"},
                                   {"ruleTag", "quelt-user-direct"}};
    const QJsonArray expectedOutbounds{
        QJsonObject{{"tag", "quelt-direct"}, {"protocol", "freedom"}}};
    // The inputs cover missing parts, parts of the wrong type and arrays holding something other
    // than objects. Unlike pin and withoutGames, which leave a malformed array alone, this edit
    // replaces it, and the outbound "a" of the third input is lost with its list.
    for (const char* input :
         {R"({"x": 1})", R"({"x": 1, "outbounds": 5, "routing": {"rules": [1]}})",
          R"({"x": 1, "outbounds": [{"tag": "a"}, 2], "routing": []})"}) {
        SCOPED_TRACE(input);
        const auto result = XrayConfig::withDirect(text(input), {"a.test"});
        ASSERT_TRUE(result);
        const QJsonObject root = parsed(*result);
        EXPECT_EQ(root.value(u"outbounds"), expectedOutbounds);
        // The routing object must hold the new rule and nothing else: neither the old [1] nor the
        // array that stood in its place is carried over.
        EXPECT_EQ(root.value(u"routing"), (QJsonObject{{"rules", QJsonArray{expectedRule}}}));
        EXPECT_EQ(root.value(u"x"), QJsonValue(1));
    }
}

TEST(XrayConfigDirect, ApplyingTwiceLeavesOneUserRuleInTheSamePlace) {
    const QString config = text(R"({"outbounds": [{"tag": "direct", "protocol": "freedom"}],
        "routing": {"rules": [{"ruleTag": "quelt-dns"}, {"ruleTag": "quelt-main"}]}})");
    // The first result is the input of the second call. The old user rule is taken out before the
    // new one is placed, so the tags stay the same.
    const QString once = XrayConfig::withDirect(config, {"a.test"}).value();
    const auto twice = XrayConfig::withDirect(once, {"b.test", "c.test"});
    ASSERT_TRUE(twice);
    EXPECT_EQ(ruleTags(*twice), (QStringList{"quelt-dns", "quelt-user-direct", "quelt-main"}));
    // The new list replaces the old one: a.test is gone, so a caller has to pass the full list of
    // sites each time.
    EXPECT_EQ(rulesOf(*twice).at(1).toObject().value(u"domain"),
              (QJsonArray{"domain:b.test", "domain:c.test"}));
    // Even the same list rewrites the text.
    const QString compactOnce = XrayConfig::withDirect(once, {"a.test"}).value();
    // The content is equal but the buffer is new, because this edit does not compare its result
    // with the input as the other editors do. A caller cannot use the buffer to tell whether the
    // sites changed.
    EXPECT_EQ(parsed(compactOnce), parsed(once));
    EXPECT_NE(compactOnce.constData(), once.constData());
}

TEST(XrayConfigDirect, UserRulePlacement) {
    struct Case {
        const char* rules;
        QStringList tags;
    };
    // The rule goes behind the unbroken run of head rules at the start. With head rules alone that
    // is the end; in the third case the tag 1 ends the run at once, so the rule comes first
    // although "quelt-dns" follows. In the last case both old user rules are removed first, which
    // leaves "quelt-check" and "quelt-main", and the new rule lands at index 1.
    const Case cases[] = {
        {"[]", {"quelt-user-direct"}},
        {R"([{"ruleTag": "quelt-dns"}, {"ruleTag": "quelt-rudns"}])",
         {"quelt-dns", "quelt-rudns", "quelt-user-direct"}},
        {R"([{"ruleTag": 1}, {"ruleTag": "quelt-dns"}])", {"quelt-user-direct", "", "quelt-dns"}},
        {R"([{"ruleTag": "quelt-user-direct"}, {"ruleTag": "quelt-check"}, {"ruleTag": "quelt-user-direct"},
             {"ruleTag": "quelt-main"}])",
         {"quelt-check", "quelt-user-direct", "quelt-main"}},
    };
    for (const Case& c : cases) {
        const QString config = text("{\"routing\": {\"rules\": ") + text(c.rules) + "}}";
        EXPECT_EQ(ruleTags(XrayConfig::withDirect(config, {"a.test"}).value()), c.tags) << c.rules;
    }
}

TEST(XrayConfigDirect, HasRussianDirect) {
    // The tag must be exactly "quelt-ru", at any position in the rules. "quelt-ru-ip" merely
    // starts with it and does not count, and an array with an entry that is not an object gives
    // false even when the rule is there.
    EXPECT_TRUE(XrayConfig::hasRussianDirect(
        text(R"({"routing": {"rules": [{"ruleTag": "quelt-main"}, {"ruleTag": "quelt-ru"}]}})")));
    EXPECT_FALSE(XrayConfig::hasRussianDirect(
        text(R"({"routing": {"rules": [{"ruleTag": "quelt-ru-ip"}]}})")));
    EXPECT_FALSE(XrayConfig::hasRussianDirect(
        text(R"({"routing": {"rules": [{"ruleTag": "quelt-ru"}, 1]}})")));
    EXPECT_FALSE(XrayConfig::hasRussianDirect(text("not json")));
}

// Each thread keeps the read of the last text asked about: a text changed in
// place (same length, same buffer when not shared) or another thread's text
// must never get the kept answer.
TEST(XrayConfigFrame, AKeptReadNeverAnswersForAChangedText) {
    QString config = text(R"({"routing":{"rules":[{"ruleTag":"quelt-games-proc",)"
                          R"("balancerTag":"games"}],"balancers":[{"tag":"games",)"
                          R"("selector":["a","b"]}]}})");
    const QString original = config;  // shares the buffer until config changes
    // This first question fills the kept read, which the edits below then try to make stale.
    ASSERT_TRUE(XrayConfig::gamesRoute(config));
    EXPECT_EQ(XrayConfig::gamesRoute(config)->entrances, (QStringList{u"a"_s, u"b"_s}));
    // The search finds the opening quote, and adding 1 gives the letter itself. Replacing one
    // character keeps the length, so the length cannot reveal the change.
    const qsizetype at = config.indexOf(u"\"b\"") + 1;
    // The buffer is still shared with "original", so this write detaches "config" and leaves the
    // other text as it was.
    config[at] = u'c';
    EXPECT_EQ(XrayConfig::gamesRoute(config)->entrances, (QStringList{u"a"_s, u"c"_s}));
    // The buffer now belongs to "config" alone, so this write happens in place: same address and
    // same length, but other content.
    config[at] = u'!';
    // The pattern with the closing brackets matches the rule's balancerTag and not the tag of the
    // balancer. The rule then names "gamez", which no balancer has, so there is no route.
    config.replace(u"\"games\"}]"_s, u"\"gamez\"}]"_s);
    EXPECT_FALSE(XrayConfig::gamesRoute(config));
    // The length stays the same again, but the text can no longer be parsed. The kept read of the
    // earlier, valid text must not let pin succeed.
    config.replace(u"{"_s, u"["_s);  // no longer JSON
    EXPECT_FALSE(XrayConfig::pin(config, u"a"_s));

    std::optional<XrayConfig::GamesRoute> fromThread;
    // The new thread starts without a kept read, while this one last read the broken text. Joining
    // at once means that "fromThread" is written before it is read below and that the captured
    // references outlive the thread.
    std::thread([&] { fromThread = XrayConfig::gamesRoute(original); }).join();
    ASSERT_TRUE(fromThread);
    EXPECT_EQ(fromThread, XrayConfig::gamesRoute(original));
    // "original" still lists "b", which shows that the edits of "config" reached neither its
    // buffer nor the answer given for it.
    EXPECT_EQ(fromThread->entrances, (QStringList{u"a"_s, u"b"_s}));
}
