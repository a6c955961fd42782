// The firewall's keeper against a ruleset of the test's own: what stands is
// what the keeper converges on, whatever others do to it and however often.
#include "TestSupport.h"
#include "Wait.h"

#include "network/FirewallKeeper.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <optional>

namespace vesk::tunnel {
namespace {

using namespace Qt::StringLiterals;
using quelt::test::waitFor;

// The table's text (nft's own syntax, a block as `nft list table` prints it)
// in nft's JSON as far as the keeper reads it: the table, each chain with
// its first line, and each rule as its line. An echo wraps each in "add".
QByteArray asJson(const QByteArray& block, bool echo) {
    QJsonArray items;
    const auto add = [&](const QString& kind, QJsonObject object) {
        object.insert(u"family"_s, u"inet"_s);
        object.insert(u"handle"_s, int(items.size()) + 1);
        const QJsonObject item{{kind, object}};
        items.append(echo ? QJsonObject{{u"add"_s, item}} : item);
    };
    add(u"table"_s, {{u"name"_s, u"vesk"_s}});
    QString chain;
    bool opening = false;
    for (const QByteArray& raw : block.split('\n')) {
        const QString line = QString::fromLatin1(raw.trimmed());
        if (line.startsWith(u"chain "_s)) {
            chain = line.section(u' ', 1, 1);
            opening = true;
        } else if (opening) {
            add(u"chain"_s, {{u"table"_s, u"vesk"_s}, {u"name"_s, chain}, {u"declared"_s, line}});
            opening = false;
        } else if (!chain.isEmpty() && !line.isEmpty() && line != u"}"_s) {
            add(u"rule"_s, {{u"table"_s, u"vesk"_s},
                            {u"chain"_s, chain},
                            {u"expr"_s, QJsonArray{QJsonObject{{u"line"_s, line}}}}});
        }
    }
    return QJsonDocument(QJsonObject{{u"nftables"_s, items}}).toJson(QJsonDocument::Compact);
}

// The kernel's ruleset as far as the table goes: nft writes it (and echoes
// what it made), lists it, and others flush it or add to it.
struct FakeRuleset {
    std::optional<QByteArray> table;
    bool nftWorks = true;
    int attempts = 0;
    QList<qint64> writes;
    QElapsedTimer clock;
    // Someone's change committed right after a write, before anyone looks.
    std::function<void(QByteArray&)> rightAfterAWrite;

    FakeRuleset() { clock.start(); }

    FirewallKeeper::Settings settings() {
        FirewallKeeper::Settings out;
        out.routes = PolicyRoutes::standardPlan();
        out.coreUser = 990;
        out.reader = [](const QStringList&) -> std::optional<QByteArray> { return "[]"; };
        out.firewall = [this](const QByteArray& ruleset) -> std::optional<QByteArray> {
            ++attempts;
            if (!nftWorks) return std::nullopt;
            writes.append(clock.elapsed());
            // The table as nft lists it: its block of the ruleset.
            const qsizetype block = ruleset.lastIndexOf("table inet vesk {");
            table = block < 0 ? std::nullopt : std::optional(ruleset.sliced(block));
            if (!table) return QByteArray();
            const QByteArray echo = asJson(*table, true);
            if (rightAfterAWrite) rightAfterAWrite(*table);
            return echo;
        };
        out.firewallListing = [this]() -> std::optional<QByteArray> {
            if (!nftWorks || !table) return std::nullopt;
            return asJson(*table, false);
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

// A flush every 20 ms for two seconds (longer on a busy machine), each told
// as news: the table stands again soon after the last, the writes meanwhile
// stay within their bound, and the warning comes at most once a second.
TEST(FirewallKeeper, AStormOfFlushesEndsWithTheTableStandingAndBoundedWrites) {
    FakeRuleset kernel;
    const Warnings warnings;
    FirewallKeeper keeper(kernel.settings(), [] { return true; });
    ASSERT_TRUE(keeper.write());
    ASSERT_TRUE(kernel.table);

    QTimer flush;
    int flushes = 0;
    QObject::connect(&flush, &QTimer::timeout, [&] {
        kernel.table.reset();
        keeper.look();
        if (++flushes == 100) flush.stop();
    });
    const qint64 began = kernel.clock.elapsed();
    flush.start(20);
    ASSERT_TRUE(waitFor([&] { return flushes == 100; }));
    const qint64 last = kernel.clock.elapsed();
    EXPECT_TRUE(waitFor([&] { return kernel.table.has_value(); }, 30000));
    const qint64 stood = kernel.clock.elapsed();
    EXPECT_LE(stood - last, 10'000);
    EXPECT_LE(kernel.mostWritesInASecond(), FirewallKeeper::maxWritesPerSecond)
        << kernel.writeTimes().toStdString();
    EXPECT_GE(kernel.writes.size(), 10);
    const qsizetype rewritten = Warnings::count(u"written again");
    EXPECT_GE(rewritten, 1);
    // One a second of the storm, whatever it lasted, and the first.
    EXPECT_LE(rewritten, (stood - began) / 1000 + 2);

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

// A change that keeps the table's shape (its policy, or a rule replaced by
// one as long), committed right after the keeper's write and before any
// look, is someone else's all the same: the first look writes it again.
TEST(FirewallKeeper, ASameShapedChangeRightAfterItsWriteIsNotTakenAsItsOwn) {
    const struct {
        const char* what;
        QByteArray from;
        QByteArray to;
    } cases[] = {
        {"the policy set to accept", "policy drop", "policy accept"},
        {"a rule replaced", "oifname \"lo\" accept", "oifname \"lan0\" accept"},
        {"a drop made an accept", "exthdr rt exists drop", "exthdr rt exists accept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeRuleset kernel;
        FirewallKeeper keeper(kernel.settings(), [] { return true; });
        bool changed = false;
        kernel.rightAfterAWrite = [&](QByteArray& table) {
            if (changed) return;
            changed = true;
            ASSERT_TRUE(table.contains(c.from));
            table.replace(c.from, c.to);
        };
        ASSERT_TRUE(keeper.write());
        ASSERT_TRUE(changed);
        ASSERT_TRUE(kernel.table->contains(c.to));
        keeper.look();
        EXPECT_EQ(kernel.writes.size(), 2);
        EXPECT_FALSE(kernel.table->contains(c.to));
        // Once the table holds what the write made, looks write nothing.
        keeper.look();
        keeper.look();
        EXPECT_EQ(kernel.writes.size(), 2);
    }
}

// A write whose echo does not tell the table leaves nothing to find it by:
// it is not taken as standing, and tried again.
TEST(FirewallKeeper, AWriteThatEchoesNoTableIsNotTakenAsWritten) {
    FakeRuleset kernel;
    FirewallKeeper::Settings settings = kernel.settings();
    const LockTable::Applier real = settings.firewall;
    settings.firewall = [&](const QByteArray& ruleset) -> std::optional<QByteArray> {
        if (!real(ruleset)) return std::nullopt;
        return QByteArray(R"({"nftables": []})");
    };
    FirewallKeeper keeper(settings, [] { return true; });
    EXPECT_FALSE(keeper.write());
    EXPECT_FALSE(keeper.holds());
}

// Without a working nft the table is tried again, told once, and written
// as soon as nft works; the service hears it is back.
TEST(FirewallKeeper, ATableThatCannotBeWrittenIsTriedAgainUntilItIs) {
    FakeRuleset kernel;
    kernel.nftWorks = false;
    const Warnings warnings;
    FirewallKeeper keeper(kernel.settings(), [] { return true; });
    int regained = 0;
    QObject::connect(&keeper, &FirewallKeeper::tableRegained, [&] { ++regained; });
    EXPECT_FALSE(keeper.write());
    EXPECT_FALSE(keeper.holds());
    EXPECT_TRUE(waitFor([&] { return kernel.attempts >= 3; }, 30000));
    EXPECT_EQ(Warnings::count(u"firewall failed"), 1);
    EXPECT_FALSE(kernel.table);

    kernel.nftWorks = true;
    EXPECT_TRUE(waitFor([&] { return keeper.holds(); }, 30000));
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
    EXPECT_TRUE(waitFor([&] { return !kernel.table; }, 30000));
}

}  // namespace
}  // namespace vesk::tunnel
