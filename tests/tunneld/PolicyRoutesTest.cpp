#include "TestSupport.h"

#include "PolicyRoutes.h"

namespace vesk::tunnel {
namespace {

using namespace Qt::StringLiterals;

const RoutePlan plan{u"xray0"_s, 77, 500, 400};

// Records the calls; fails the ones listed.
struct FakeIp {
    QList<QStringList> calls;
    std::function<bool(const QStringList&)> fails = [](const QStringList&) { return false; };
    PolicyRoutes::Runner runner() {
        return [this](const QStringList& arguments) {
            calls.append(arguments);
            return !fails(arguments);
        };
    }
};

TEST(PolicyRoutes, SendsEverythingUnmarkedThroughTheTunnelsTable) {
    const QList<PolicyRoutes::Command> commands = PolicyRoutes::setUp(plan);
    const auto has = [&](const QStringList& arguments) {
        return std::ranges::any_of(commands,
                                   [&](const auto& c) { return c.arguments == arguments; });
    };
    EXPECT_TRUE(has({u"-4"_s, u"route"_s, u"replace"_s, u"default"_s, u"dev"_s, u"xray0"_s,
                     u"table"_s, u"500"_s}));
    EXPECT_TRUE(has({u"-4"_s, u"rule"_s, u"add"_s, u"priority"_s, u"402"_s, u"not"_s, u"fwmark"_s,
                     u"77"_s, u"table"_s, u"500"_s}));
    EXPECT_TRUE(has({u"-4"_s, u"rule"_s, u"add"_s, u"priority"_s, u"400"_s, u"table"_s, u"main"_s,
                     u"suppress_prefixlength"_s, u"0"_s}));
    EXPECT_TRUE(has({u"-4"_s, u"rule"_s, u"add"_s, u"priority"_s, u"401"_s, u"to"_s,
                     u"192.168.0.0/16"_s, u"table"_s, u"main"_s}));
    EXPECT_TRUE(has({u"-6"_s, u"rule"_s, u"add"_s, u"priority"_s, u"402"_s, u"not"_s, u"fwmark"_s,
                     u"77"_s, u"table"_s, u"500"_s}));
    // The marked traffic itself is never sent anywhere by a rule of ours.
    for (const auto& c : commands)
        EXPECT_FALSE(c.arguments.contains(u"fwmark"_s) && !c.arguments.contains(u"not"_s));
}

TEST(PolicyRoutes, AFailedRequiredStepUndoesEverything) {
    FakeIp ip;
    ip.fails = [](const QStringList& a) {
        return a.contains(u"del"_s) || a.contains(u"flush"_s) ||
               (a.value(0) == u"-4" && a.contains(u"not"_s));
    };
    EXPECT_FALSE(PolicyRoutes::apply(plan, ip.runner()));
    // After the failure the tear-down ran again: the last calls delete.
    ASSERT_FALSE(ip.calls.isEmpty());
    EXPECT_EQ(ip.calls.last().value(2), u"flush"_s);
}

TEST(PolicyRoutes, IPv6MayBeMissing) {
    FakeIp ip;
    ip.fails = [](const QStringList& a) {
        return a.value(0) == u"-6" || a.contains(u"del"_s) || a.contains(u"flush"_s);
    };
    EXPECT_TRUE(PolicyRoutes::apply(plan, ip.runner()));
}

TEST(PolicyRoutes, RemovesEveryCopyOfARuleLeftBehind) {
    FakeIp ip;
    int left = 3;  // three copies of the rule at priority 402
    ip.fails = [&left](const QStringList& a) {
        if (a.value(0) == u"-4" && a.contains(u"del"_s) && a.contains(u"402"_s)) return left-- <= 0;
        return a.contains(u"del"_s);
    };
    PolicyRoutes::remove(plan, ip.runner());
    EXPECT_EQ(left, -1);
    EXPECT_TRUE(
        ip.calls.contains(QStringList{u"-6"_s, u"route"_s, u"flush"_s, u"table"_s, u"500"_s}));
}

}  // namespace
}  // namespace vesk::tunnel
