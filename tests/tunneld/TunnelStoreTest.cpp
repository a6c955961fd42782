/*
 * Exercises the on-disk state of the tunnel store: a settings record in tunnel.json and the last
 * start in start.json. Each test that touches the disk works in its own temporary folder, saves
 * through the store, reads back through it, and looks at the files directly where modes or damaged
 * content matter. A missing or unreadable record comes back as an empty optional, so the tests
 * compare with std::nullopt instead of expecting an error.
 */
#include "TestSupport.h"

#include "TunnelStore.h"

#include <QTemporaryDir>

#include <sys/stat.h>

namespace vesk::tunnel {
namespace {

using namespace Qt::StringLiterals;

using Settings = quelt::TunnelWire::Settings;

// Baseline for the tests, which copy it and change one thing. The initializer is positional, so it
// depends on the member order of Settings.
const Settings settings{true, u"app.quelt.mac.tunnel"_s,        u"Vesk"_s, false, u"Vesk"_s, true,
                        true, {Settings::OnDemandRule::connect}};

TEST(TunnelStore, KeepsTheConfigurationPrivately) {
    QTemporaryDir root;
    // The subfolder does not exist yet, so save() has to create it, and the mode checked below is
    // the store's own, not the one QTemporaryDir gave its root.
    const QString folder = root.filePath(u"state"_s);
    TunnelStore store(folder);
    EXPECT_EQ(store.load(), std::nullopt);
    ASSERT_TRUE(store.save(settings));
    EXPECT_EQ(store.load(), settings);
    EXPECT_TRUE(store.load()->keepsOn());

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder + u"/tunnel.json"_s).constData(), &st), 0);
    // st_mode also carries the file type, so the mask keeps just the permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(TunnelStore, PutsNoMoreThanItsLimitsOnDisk) {
    Settings request = settings;
    // Both values exceed their limits: 5000 characters are cut to 1024 and 40 rules to 16, while
    // the short description passes through unchanged.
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
    // Valid JSON, but "enabled" is text instead of a boolean and the other fields are absent.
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
    // The second start overwrites the first, so its absent second field must not read back as the
    // earlier key.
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
    // In order: empty, not JSON, no config, config as an object instead of text, games as text,
    // pinned as a number. Opening the file also needs the folder to have survived forgetStart(),
    // since QFile creates no directories.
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
