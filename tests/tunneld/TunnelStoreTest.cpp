#include "TestSupport.h"

#include "TunnelStore.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace vesk::tunnel {
namespace {

using namespace Qt::StringLiterals;

const QJsonObject settings{{u"tunnelProvider"_s, true},
                           {u"providerBundleIdentifier"_s, u"app.quelt.mac.tunnel"_s},
                           {u"serverAddress"_s, u"Vesk"_s},
                           {u"disconnectOnSleep"_s, false},
                           {u"localizedDescription"_s, u"Vesk"_s},
                           {u"enabled"_s, true},
                           {u"onDemandEnabled"_s, true},
                           {u"onDemandRules"_s, QJsonArray{u"connect"_s}}};

TEST(TunnelStore, KeepsTheConfigurationPrivately) {
    QTemporaryDir root;
    const QString folder = root.filePath(u"state"_s);
    TunnelStore store(folder);
    EXPECT_EQ(store.load(), std::nullopt);
    ASSERT_TRUE(store.save(settings));
    EXPECT_EQ(store.load(), settings);
    EXPECT_TRUE(TunnelStore::keepOn(*store.load()));

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder + u"/tunnel.json"_s).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(TunnelStore, PutsOnlyTheKnownFieldsOnDisk) {
    QJsonObject request = settings;
    request.insert(u"config"_s, u"{\"secret\":1}"_s);
    request.insert(u"enabled"_s, u"yes"_s);
    request.insert(u"serverAddress"_s, QString(5000, u'x'));
    request.insert(u"onDemandRules"_s, QJsonArray{u"connect"_s, u"disconnect"_s, 3});
    const QJsonObject cleaned = TunnelStore::cleaned(request);
    EXPECT_FALSE(cleaned.contains(u"config"));
    EXPECT_FALSE(cleaned.contains(u"enabled"));
    EXPECT_EQ(cleaned.value(u"serverAddress").toString().size(), 1024);
    EXPECT_EQ(cleaned.value(u"onDemandRules").toArray(), QJsonArray{u"connect"_s});
}

TEST(TunnelStore, KeepOnNeedsTheFlagAndARule) {
    QJsonObject without = settings;
    without.insert(u"onDemandRules"_s, QJsonArray{});
    EXPECT_FALSE(TunnelStore::keepOn(without));
    QJsonObject off = settings;
    off.insert(u"onDemandEnabled"_s, false);
    EXPECT_FALSE(TunnelStore::keepOn(off));
}

TEST(TunnelStore, KeepsTheLastStartForRootAloneAndReadsBackOnlyAWholeOne) {
    QTemporaryDir root;
    const QString folder = root.filePath(u"state"_s);
    TunnelStore store(folder);
    EXPECT_EQ(store.loadStart(), std::nullopt);
    // As the application asked for it: the service prepares it again when it
    // starts.
    const StartOptions starts[] = {
        {uR"({"outbounds":[{"password":"secret"}]})"_s, u"k-0123456789ab"_s, true},
        {uR"({"outbounds":[]})"_s, std::nullopt, false},
    };
    for (const StartOptions& start : starts) {
        ASSERT_TRUE(store.saveStart(start));
        EXPECT_EQ(store.loadStart(), start);
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder + u"/start.json"_s).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    store.forgetStart();
    EXPECT_EQ(store.loadStart(), std::nullopt);

    // A file that is not a whole start starts nothing.
    const QByteArray broken[] = {
        "",
        "not json",
        R"({"games":true})",
        R"({"config":{"inbounds":[]}})",
        R"({"config":"{}","games":"1"})",
        R"({"config":"{}","pinned":7})",
    };
    for (const QByteArray& text : broken) {
        QFile file(folder + u"/start.json"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        EXPECT_EQ(store.loadStart(), std::nullopt) << text.toStdString();
    }
}

}  // namespace
}  // namespace vesk::tunnel
