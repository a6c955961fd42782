// The firewall's keeper against a ruleset of the test's own: what stands is
// what the keeper converges on, whatever others do to it and however often.
#include "TestSupport.h"
#include "Wait.h"

#include "FirewallKeeper.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

#include <optional>

namespace vesk::tunnel {
namespace {

using namespace Qt::StringLiterals;
using quelt::test::waitFor;

// The kernel's ruleset as far as the table goes: nft writes it, lists it,
// and others flush it or add to it.
struct FakeRuleset {
    std::optional<QByteArray> table;
    bool nftWorks = true;
    int attempts = 0;
    QList<qint64> writes;
    QElapsedTimer clock;

    FakeRuleset() { clock.start(); }

    FirewallKeeper::Settings settings() {
        FirewallKeeper::Settings out;
        out.routes = PolicyRoutes::standardPlan();
        out.coreUser = 990;
        out.reader = [](const QStringList&) -> std::optional<QByteArray> { return "[]"; };
        out.firewall = [this](const QByteArray& ruleset) {
            ++attempts;
            if (!nftWorks) return false;
            writes.append(clock.elapsed());
            // The table as nft lists it: its block of the ruleset.
            const qsizetype block = ruleset.lastIndexOf("table inet vesk {");
            table = block < 0 ? std::nullopt : std::optional(ruleset.sliced(block));
            return true;
        };
        out.firewallListing = [this]() -> std::optional<QByteArray> {
            if (!nftWorks) return std::nullopt;
            return table.value_or(QByteArray());
        };
        return out;
    }

    QString writeTimes() const {
        QStringList out;
        for (const qint64 at : writes) out.append(QString::number(at));
        return out.join(u' ');
    }

    // The most writes in any one second.
    int mostWritesInASecond() const {
        int most = 0;
        for (qsizetype i = 0; i < writes.size(); ++i) {
            int in = 0;
            for (qsizetype j = i; j < writes.size() && writes[j] < writes[i] + 1000; ++j) ++in;
            most = std::max(most, in);
        }
        return most;
    }
};

// The warnings the keeper logs, by what they say.
struct Warnings {
    static inline QStringList seen;
    QtMessageHandler before;
    Warnings() {
        seen.clear();
        before = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& m) { seen.append(m); });
    }
    ~Warnings() { qInstallMessageHandler(before); }
    static qsizetype count(QStringView about) {
        return std::ranges::count_if(seen, [&](const QString& m) { return m.contains(about); });
    }
};

// A flush every 20 ms for two seconds, each told as news: the table stands
// again within a second of the last, the writes meanwhile stay within
// their bound, and the warning comes at most once a second.
TEST(FirewallKeeper, AStormOfFlushesEndsWithTheTableStandingAndBoundedWrites) {
    FakeRuleset kernel;
    const Warnings warnings;
    FirewallKeeper keeper(kernel.settings(), [] { return true; });
    ASSERT_TRUE(keeper.write());
    ASSERT_TRUE(kernel.table);

    QTimer flush;
    QObject::connect(&flush, &QTimer::timeout, [&] {
        kernel.table.reset();
        keeper.look();
    });
    flush.start(20);
    QTest::qWait(2000);
    flush.stop();
    const qint64 last = kernel.clock.elapsed();
    EXPECT_TRUE(waitFor([&] { return kernel.table.has_value(); }, 1500));
    EXPECT_LE(kernel.clock.elapsed() - last, 1050);
    EXPECT_LE(kernel.mostWritesInASecond(), FirewallKeeper::maxWritesPerSecond)
        << kernel.writeTimes().toStdString();
    EXPECT_GE(kernel.writes.size(), 10);
    const qsizetype rewritten = Warnings::count(u"written again");
    EXPECT_GE(rewritten, 1);
    EXPECT_LE(rewritten, 4);

    // Once it stands, looks find it the keeper's and write nothing.
    const qsizetype writes = kernel.writes.size();
    for (int i = 0; i < 5; ++i) keeper.look();
    EXPECT_EQ(kernel.writes.size(), writes);
}

// Someone's rule added right after the keeper's write is not taken for
// the keeper's table: the first look writes it again.
TEST(FirewallKeeper, OthersRulesInTheTableAfterItsWriteAreNotTakenAsItsOwn) {
    FakeRuleset kernel;
    FirewallKeeper keeper(kernel.settings(), [] { return true; });
    ASSERT_TRUE(keeper.write());
    const QByteArray written = *kernel.table;
    kernel.table->replace("\t\toifname \"lo\" accept\n",
                          "\t\toifname \"eth0\" accept\n"
                          "\t\toifname \"lo\" accept\n");
    keeper.look();
    EXPECT_EQ(kernel.table, written);
    EXPECT_EQ(kernel.writes.size(), 2);
    keeper.look();
    EXPECT_EQ(kernel.writes.size(), 2);
    // A rule changed in place later is someone else's change too.
    kernel.table->replace("policy drop", "policy accept");
    keeper.look();
    EXPECT_EQ(kernel.table, written);
}

// Without a working nft the table is tried again, told once, and written
// as soon as nft works; the service hears it is back.
TEST(FirewallKeeper, ATableThatCannotBeWrittenIsTriedAgainUntilItIs) {
    FakeRuleset kernel;
    kernel.nftWorks = false;
    const Warnings warnings;
    FirewallKeeper keeper(kernel.settings(), [] { return true; });
    int regained = 0;
    QObject::connect(&keeper, &FirewallKeeper::guardRegained, [&] { ++regained; });
    EXPECT_FALSE(keeper.write());
    EXPECT_FALSE(keeper.guarded());
    EXPECT_TRUE(waitFor([&] { return kernel.attempts >= 3; }, 5000));
    EXPECT_EQ(Warnings::count(u"firewall failed"), 1);
    EXPECT_FALSE(kernel.table);

    kernel.nftWorks = true;
    EXPECT_TRUE(waitFor([&] { return keeper.guarded(); }, 2000));
    EXPECT_TRUE(kernel.table);
    EXPECT_EQ(regained, 1);
}

// A table that could not be removed when the tunnel ended is removed once
// nft works again: it never holds the machine's traffic with no tunnel.
TEST(FirewallKeeper, ATableThatCouldNotBeRemovedIsRemovedOnceItCanBe) {
    FakeRuleset kernel;
    bool wanted = true;
    FirewallKeeper keeper(kernel.settings(), [&] { return wanted; });
    ASSERT_TRUE(keeper.write());
    wanted = false;
    kernel.nftWorks = false;
    keeper.remove();
    ASSERT_TRUE(kernel.table);
    kernel.nftWorks = true;
    EXPECT_TRUE(waitFor([&] { return !kernel.table; }, 2500));
}

}  // namespace
}  // namespace vesk::tunnel
