// A system nftables library that loads but cannot list (its every command
// fails) never makes the keeper write its table again and again: the table
// is listed by nft instead, and seldom, and a table someone flushed is
// still found and written again. The library is replaced in the service's
// own mount namespace, where the service finds it as it finds the
// system's; nft runs on a copy of the system's own, and its runs are
// counted as they start.
#include "support/ServiceInNamespace.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

namespace vesk::tunnel::failinglibrary {
namespace {

using namespace Qt::StringLiterals;
using fixture::ServiceClient;

// The runs of nft the service started, each as its arguments.
QList<QByteArray> nftRuns(const QString& record) {
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QList<QByteArray> runs = file.readAll().split('\n');
    runs.removeAll(QByteArray());
    return runs;
}

qsizetype writes(const QList<QByteArray>& runs) {
    return std::ranges::count_if(runs, [](const QByteArray& run) { return run.contains("-f"); });
}

TEST(FailingNftablesLibrary, MakesTheKeeperListByNftSeldomAndWriteNoMore) {
    fixture::ServiceInNamespace net;
    if (const QString skip = net.setUp(); !skip.isEmpty()) GTEST_SKIP() << skip.toStdString();
    ASSERT_NO_FATAL_FAILURE(net.addLanWithAHostBeyond());
    const QString record = net.root_.filePath(u"nft-runs"_s);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"VESK_FAKE_NFTABLES_LIBRARY"_s, QStringLiteral(VESK_FAILING_NFTABLES));
    environment.insert(u"VESK_FAKE_NFT_RECORD"_s, record);
    ASSERT_NO_FATAL_FAILURE(net.startService(environment));
    ServiceClient control;
    ServiceClient watcher;
    ASSERT_NO_FATAL_FAILURE(net.connectTunnel(control, watcher, true));
    const QByteArray written = net.table();
    ASSERT_FALSE(written.isEmpty());
    // The library was in the way: nft listed the table.
    const QList<QByteArray> atStart = nftRuns(record);
    EXPECT_GE(atStart.size() - writes(atStart), 1) << atStart.join('\n').constData();

    // A connected minute.
    QElapsedTimer minute;
    minute.start();
    while (minute.elapsed() < 60000) QThread::msleep(500);
    const QList<QByteArray> inTheMinute = nftRuns(record).mid(atStart.size());
    qInfo("nft runs in a connected minute: %lld, writes among them: %lld",
          qlonglong(inTheMinute.size()), qlonglong(writes(inTheMinute)));
    EXPECT_LE(writes(inTheMinute), 1) << inTheMinute.join('\n').constData();
    EXPECT_LE(inTheMinute.size(), 4) << inTheMinute.join('\n').constData();
    EXPECT_EQ(net.table(), written);
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"status"), 3);
    EXPECT_EQ(net.othersReaching(true), QStringList{});

    // A table someone takes away is still found, and written again.
    ASSERT_TRUE(net.nft({u"flush"_s, u"ruleset"_s}));
    EXPECT_TRUE(quelt::test::waitFor([&] { return net.table() == written; }, 15000));
    EXPECT_EQ(net.othersReaching(true), QStringList{});
}

}  // namespace
}  // namespace vesk::tunnel::failinglibrary
