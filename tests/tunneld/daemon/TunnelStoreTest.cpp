#include "TestSupport.h"

#include "HostileSwaps.h"
#include "daemon/TunnelStore.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace vesk::tunnel {
namespace {

using namespace Qt::StringLiterals;

using Settings = quelt::TunnelWire::Settings;

const Settings settings{true, u"app.quelt.mac.tunnel"_s,        u"Vesk"_s, false, u"Vesk"_s, true,
                        true, {Settings::OnDemandRule::connect}};

TEST(TunnelStore, KeepsTheConfigurationPrivately) {
    QTemporaryDir root;
    const QString folder = root.filePath(u"state"_s);
    TunnelStore store(folder);
    EXPECT_EQ(store.load(), std::nullopt);
    ASSERT_TRUE(store.save(settings));
    EXPECT_EQ(store.load(), settings);
    EXPECT_TRUE(store.load()->keepsOn());

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder + u"/tunnel.json"_s).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(TunnelStore, PutsNoMoreThanItsLimitsOnDisk) {
    Settings request = settings;
    request.serverAddress = QString(5000, u'x');
    request.onDemandRules = QList<Settings::OnDemandRule>(40, Settings::OnDemandRule::connect);
    const Settings cleaned = TunnelStore::cleaned(request);
    EXPECT_EQ(cleaned.serverAddress.size(), 1024);
    EXPECT_EQ(cleaned.onDemandRules.size(), 16);
    EXPECT_EQ(cleaned.localizedDescription, u"Vesk"_s);
}

// A file that is not the record (written by hand, or cut short) is no
// configuration.
TEST(TunnelStore, AFileThatIsNotTheRecordIsNone) {
    QTemporaryDir root;
    TunnelStore store(root.path());
    ASSERT_TRUE(store.save(settings));
    QFile file(root.filePath(u"tunnel.json"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"({"tunnelProvider":true,"enabled":"yes"})");
    file.close();
    EXPECT_EQ(store.load(), std::nullopt);
}

TEST(TunnelStore, KeepOnNeedsTheFlagAndARule) {
    Settings without = settings;
    without.onDemandRules.clear();
    EXPECT_FALSE(without.keepsOn());
    Settings off = settings;
    off.onDemandEnabled = false;
    EXPECT_FALSE(off.keepsOn());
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

// A service updated while a tunnel was kept on finds the start the build
// before it kept, and a service put back to that build finds this one's.
TEST(TunnelStore, AStartKeptByTheBuildBeforeLoadsAndTheKeptFormStaysTheSame) {
    QTemporaryDir root;
    const QString folder = root.filePath(u"state"_s);
    TunnelStore store(folder);
    ASSERT_TRUE(store.save(settings));
    const struct {
        QByteArray file;
        StartOptions start;
    } kept[] = {
        {R"({"config":"{\"outbounds\":[]}","games":true,"pinned":"k-0123456789ab"})",
         {uR"({"outbounds":[]})"_s, u"k-0123456789ab"_s, true}},
        {R"({"config":"{}","games":false})", {u"{}"_s, std::nullopt, false}},
    };
    for (const auto& c : kept) {
        QFile file(folder + u"/start.json"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.file);
        file.close();
        EXPECT_EQ(store.loadStart(), c.start) << c.file.toStdString();

        ASSERT_TRUE(store.saveStart(c.start));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.file);
    }
}

// The state folder, or a folder above it, swapped for a link to a folder of
// root's while the service runs: its stop, its saves and its kept start stay
// in the folder it opened.
TEST(TunnelStore, AFolderSwappedForALinkLeadsNoRemovalOrWriteElsewhere) {
    const StartOptions running{uR"({"outbounds":[]})"_s, u"k-1"_s, false};
    const StartOptions next{u"{}"_s, std::nullopt, true};
    for (const hostile::Swap& swap : hostile::swaps) {
        SCOPED_TRACE(swap.what);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const hostile::Scene scene(root.path());
        ASSERT_TRUE(StateFolder::claim(scene.folder()).has_value());
        TunnelStore store(scene.folder());
        ASSERT_TRUE(store.save(settings));
        ASSERT_TRUE(store.saveStart(running));

        const QString real = swap.swap(scene);
        ASSERT_EQ(QFileInfo(scene.folder()).canonicalFilePath(),
                  QFileInfo(scene.system()).canonicalFilePath());

        // The stop.
        store.forgetStart();
        scene.expectSystemUntouched();
        if (!real.isEmpty()) {
            EXPECT_EQ(store.loadStart(), std::nullopt);
            EXPECT_EQ(store.load(), settings);
        }
        // A start kept again, the settings saved again.
        store.saveStart(next);
        Settings off = settings;
        off.onDemandEnabled = false;
        store.save(off);
        scene.expectSystemUntouched();
        // A folder that is gone is made anew at its path, never through the
        // link standing there.
        EXPECT_EQ(TunnelStore(real.isEmpty() ? scene.folder() : real).loadStart(), next);
        EXPECT_EQ(store.loadStart(), next);
        EXPECT_EQ(store.load(), off);
    }
}

}  // namespace
}  // namespace vesk::tunnel
