// Someone's change to the service's firewall table committed the moment the
// service's own write of it is done, before the service looks again, and
// keeping the table's shape (its line count, its rules' count): the service
// takes no listing on trust, so the change is undone every time.
#include "support/NamespaceNews.h"
#include "support/ServiceInNamespace.h"

#include "network/LockTable.h"

#include <QElapsedTimer>

#include <endian.h>
#include <linux/netfilter/nf_tables.h>
#include <linux/netfilter/nfnetlink.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>
#include <functional>

namespace vesk::tunnel::kept {
namespace {

using namespace Qt::StringLiterals;
using fixture::drainNews;
using fixture::nftablesNews;
using fixture::ServiceClient;
using quelt::Descriptor;

// Waits for a transaction that makes the table (the service's write) to
// end; the handle of the first rule it added (the loopback's accept), or
// nothing when none came in time.
std::optional<quint64> writeOfTheTable(int news, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    std::optional<quint64> firstRule;
    alignas(nlmsghdr) char buffer[1 << 16];
    while (clock.elapsed() < timeoutMs) {
        pollfd ready{news, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0) continue;
        const ssize_t got = ::recv(news, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got <= 0) continue;
        int left = int(got);
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, left);
             header = NLMSG_NEXT(header, left)) {
            const QByteArrayView message(reinterpret_cast<const char*>(header), header->nlmsg_len);
            const int kind = NFNL_MSG_TYPE(header->nlmsg_type);
            if (kind == NFT_MSG_NEWGEN && firstRule) return firstRule;
            if (kind != NFT_MSG_NEWRULE || firstRule) continue;
            const std::optional<QByteArrayView> table =
                fixture::nftablesAttribute(message, NFTA_RULE_TABLE);
            const std::optional<QByteArrayView> handle =
                fixture::nftablesAttribute(message, NFTA_RULE_HANDLE);
            if (!table || !handle || handle->size() != 8 ||
                QByteArray(table->data()) != LockTable::tableName().toLatin1())
                continue;
            quint64 value = 0;
            std::memcpy(&value, handle->data(), sizeof value);
            firstRule = be64toh(value);
        }
    }
    return std::nullopt;
}

using ChangesRightAfterAWrite = fixture::ServiceBesideALanTest;

TEST_F(ChangesRightAfterAWrite, AreUndoneEveryTime) {
    ServiceClient control;
    ServiceClient watcher;
    ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher));
    const QByteArray written = table();
    ASSERT_TRUE(written.contains("policy drop;") && written.contains("oifname \"lo\" accept"));
    const Descriptor space = namespaceFile();
    ASSERT_TRUE(space.valid());
    const Descriptor news = nftablesNews(space);
    ASSERT_TRUE(news.valid());

    const QString family = LockTable::family();
    const QString name = LockTable::tableName();
    const struct {
        const char* what;
        std::function<QByteArray(quint64 firstRule)> change;
        QByteArray left;
    } changes[] = {
        {"the chain's policy set to accept",
         [&](quint64) {
             return "chain " + (family + u' ' + name).toLatin1() + " output { policy accept; }\n";
         },
         "policy accept;"},
        {"a rule replaced by another as long",
         [&](quint64 rule) {
             return "replace rule " + (family + u' ' + name).toLatin1() + " output handle " +
                    QByteArray::number(rule) + " oifname \"lan0\" accept\n";
         },
         "oifname \"lan0\" accept"},
    };
    for (const auto& c : changes) {
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(testing::Message() << c.what << ", round " << round);
            // nft started and waiting for its input, so that the change is
            // committed the moment the service's write is told.
            QProcess changer;
            changer.start(ip_, {u"netns"_s, u"exec"_s, ns_, nft_, u"-f"_s, u"-"_s});
            ASSERT_TRUE(changer.waitForStarted(20000));
            // The service writes its table again after a flush.
            drainNews(news.get());
            ASSERT_TRUE(nft({u"flush"_s, u"ruleset"_s}));
            const std::optional<quint64> firstRule = writeOfTheTable(news.get(), 20000);
            ASSERT_TRUE(firstRule) << "the service did not write its table";
            changer.write(c.change(*firstRule));
            changer.closeWriteChannel();
            ASSERT_TRUE(changer.waitForFinished(20000) && changer.exitCode() == 0)
                << changer.readAllStandardError().toStdString();
            EXPECT_TRUE(quelt::test::waitFor([&] { return table() == written; }, 20000))
                << table().toStdString();
            EXPECT_FALSE(table().contains(c.left));
        }
    }
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"status"), 3);
}

}  // namespace
}  // namespace vesk::tunnel::kept
