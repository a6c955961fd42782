// The state folder as root holds it: what someone planted there is neither
// followed nor read.
#include "TestSupport.h"

#include "HostileSwaps.h"
#include "daemon/TunnelStore.h"
#include "network/ResolverLink.h"
#include "system/StateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
        ASSERT_TRUE(StateFolder::claim(folder).has_value());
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
    ASSERT_TRUE(StateFolder::claim(foreign).has_value());
    expectOwnFolder(foreign);
    EXPECT_TRUE(QDir(foreign).isEmpty());
    EXPECT_EQ(TunnelStore(foreign).loadStart(), std::nullopt);
}

TEST(StateFolder, FilesPlantedAsLinksAreNeitherReadNorWrittenThrough) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(u"state"_s);
    const std::optional<StateFolder> opened = StateFolder::claim(folder);
    ASSERT_TRUE(opened.has_value());
    const QString target = root.filePath(u"target"_s);
    const QByteArray planted = R"({"onDemandEnabled":true,"onDemandRules":["connect"]})";
    ASSERT_NO_FATAL_FAILURE(write(target, planted));
    for (const QString& name : {u"tunnel.json"_s, u"start.json"_s, u"core-resolv.conf"_s})
        ASSERT_TRUE(QFile::link(target, folder + u'/' + name));

    TunnelStore store(folder);
    EXPECT_EQ(store.load(), std::nullopt) << "a link is not the service's file";
    EXPECT_EQ(store.loadStart(), std::nullopt);
    EXPECT_EQ(opened->open(u"tunnel.json"_s, O_RDONLY).get(), -1);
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
    EXPECT_FALSE(StateFolder::opened(linked).has_value());
    // Names that would leave the folder are no names.
    for (const QString& name : {u""_s, u"."_s, u".."_s, u"../target"_s}) {
        EXPECT_EQ(opened->open(name, O_RDONLY).get(), -1) << name.toStdString();
        EXPECT_FALSE(opened->write(name, "x")) << name.toStdString();
        EXPECT_FALSE(opened->remove(name)) << name.toStdString();
    }
    EXPECT_EQ(contents(target), planted);
}

// The service opened its folder; then the folder, or a folder above it, was
// swapped for a link to a folder of root's. Whatever it writes, renames into
// place or removes afterwards stays in the folder it opened.
TEST(StateFolder, WhatIsDoneInTheOpenedFolderNeverFollowsASwapOfItsPath) {
    for (const hostile::Swap& swap : hostile::swaps) {
        SCOPED_TRACE(swap.what);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const hostile::Scene scene(root.path());
        const std::optional<StateFolder> opened = StateFolder::claim(scene.folder());
        ASSERT_TRUE(opened.has_value());
        ASSERT_TRUE(opened->write(u"start.json"_s, "kept start"));

        const QString real = swap.swap(scene);
        ASSERT_EQ(QFileInfo(scene.folder()).canonicalFilePath(),
                  QFileInfo(scene.system()).canonicalFilePath());

        const bool removed = opened->remove(u"start.json"_s);
        const bool written = opened->write(u"tunnel.json"_s, "settings");
        const int fd = opened->open(u"core-resolv.conf"_s, O_RDWR | O_CREAT).release();
        if (fd >= 0) {
            EXPECT_EQ(::write(fd, "nameserver 198.18.0.2\n", 22), 22);
            ::close(fd);
        }
        scene.expectSystemUntouched();
        if (real.isEmpty()) {
            EXPECT_FALSE(written) << "a removed folder takes no file";
            EXPECT_EQ(fd, -1);
            continue;
        }
        // The folder it opened, wherever it is now, took it all.
        EXPECT_TRUE(removed);
        EXPECT_FALSE(QFile::exists(real + u"/start.json"_s));
        EXPECT_EQ(contents(real + u"/tunnel.json"_s), "settings");
        EXPECT_EQ(contents(real + u"/core-resolv.conf"_s), "nameserver 198.18.0.2\n");
    }
}

}  // namespace
}  // namespace vesk::tunnel
