// The state folder as root holds it: what someone planted there is neither
// followed nor read.
#include "TestSupport.h"

#include "ResolverLink.h"
#include "StateFolder.h"
#include "TunnelStore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::tunnel {
namespace {

using namespace Qt::StringLiterals;

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The folder is there, this account's, mode 0700, and no link.
void expectOwnFolder(const QString& folder) {
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST(StateFolder, ALinkOrAnotherAccountsFolderIsReplacedByAFolderOfItsOwn) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString elsewhere = root.filePath(u"elsewhere"_s);
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ::chmod(QFile::encodeName(elsewhere).constData(), 0755);
    const QString target = root.filePath(u"passwd"_s);
    ASSERT_NO_FATAL_FAILURE(write(target, "root:x:0:0\n"));

    struct Case {
        const char* what;
        std::function<void(const QString&)> plant;
    };
    const Case cases[] = {
        {"missing", [](const QString&) {}},
        {"a folder of its own, open to all",
         [](const QString& folder) {
             QDir().mkpath(folder);
             ::chmod(QFile::encodeName(folder).constData(), 0777);
         }},
        {"a link to another folder",
         [&](const QString& folder) { QFile::link(elsewhere, folder); }},
        {"a link to a file", [&](const QString& folder) { QFile::link(target, folder); }},
        {"a dangling link",
         [&](const QString& folder) { QFile::link(root.filePath(u"nothing"_s), folder); }},
        {"a file", [](const QString& folder) { write(folder, "x"); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = root.filePath(u"state%1"_s.arg(++n));
        c.plant(folder);
        ASSERT_TRUE(StateFolder::claim(folder));
        expectOwnFolder(folder);
    }
    // What the links led to is as it was.
    EXPECT_EQ(contents(target), "root:x:0:0\n");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(elsewhere).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);

    if (::geteuid() != 0) return;
    // Another account's folder, with what it planted: moved aside unread.
    const QString foreign = root.filePath(u"foreign"_s);
    ASSERT_TRUE(QDir().mkpath(foreign));
    ASSERT_NO_FATAL_FAILURE(write(foreign + u"/start.json"_s, R"({"config":"{}"})"));
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    ASSERT_TRUE(StateFolder::claim(foreign));
    expectOwnFolder(foreign);
    EXPECT_TRUE(QDir(foreign).isEmpty());
    EXPECT_EQ(TunnelStore(foreign).loadStart(), std::nullopt);
}

TEST(StateFolder, FilesPlantedAsLinksAreNeitherReadNorWrittenThrough) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(u"state"_s);
    ASSERT_TRUE(StateFolder::claim(folder));
    const QString target = root.filePath(u"target"_s);
    const QByteArray planted = R"({"onDemandEnabled":true,"onDemandRules":["connect"]})";
    ASSERT_NO_FATAL_FAILURE(write(target, planted));
    for (const QString& name : {u"tunnel.json"_s, u"start.json"_s, u"core-resolv.conf"_s})
        ASSERT_TRUE(QFile::link(target, folder + u'/' + name));

    TunnelStore store(folder);
    EXPECT_EQ(store.load(), std::nullopt) << "a link is not the service's file";
    EXPECT_EQ(store.loadStart(), std::nullopt);
    EXPECT_EQ(StateFolder::open(folder, u"tunnel.json"_s, O_RDONLY), -1);
    // Writing replaces the link; the file it led to is untouched.
    TunnelStore::Settings settings;
    settings.enabled = true;
    ASSERT_TRUE(store.save(settings));
    ASSERT_TRUE(store.saveStart({u"{}"_s, std::nullopt, false}));
    EXPECT_TRUE(store.load().has_value());
    EXPECT_FALSE(QFileInfo(folder + u"/tunnel.json"_s).isSymLink());
    EXPECT_FALSE(ResolverLink::writeCoreFile(folder, target, u"198.18.0.2"_s))
        << "the core's file is written in place, never through a link";
    EXPECT_EQ(contents(target), planted);

    // A folder given by a path that ends in a link is not the folder.
    const QString linked = root.filePath(u"linked"_s);
    ASSERT_TRUE(QFile::link(folder, linked));
    EXPECT_EQ(StateFolder::open(linked, u"tunnel.json"_s, O_RDONLY), -1);
    // Names that would leave the folder are no names.
    for (const QString& name : {u""_s, u"."_s, u".."_s, u"../target"_s})
        EXPECT_EQ(StateFolder::open(folder, name, O_RDONLY), -1) << name.toStdString();
}

}  // namespace
}  // namespace vesk::tunnel
