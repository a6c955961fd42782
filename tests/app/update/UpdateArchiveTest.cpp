/*
 * Checks how update archives are unpacked: first the rules for names and links on their own, then
 * whole ZIP archives that bundleZip builds in memory and extractBytes unpacks into a fresh
 * temporary folder. What lands on disk is listed with tree(), so a path too many is caught as well
 * as one missing. A refusal shows as a result without a value; for hostile entries the
 * surroundings of the target are searched too. The target folder exists before each call.
 */
#include "UpdateArchive.h"

#include "TestSupport.h"
#include "UpdateTestKit.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace vesk;
using namespace vesk::testkit;
namespace test = quelt::test;
using namespace Qt::StringLiterals;
using EntryKind = ZipEntry::Kind;

namespace {

// Every path under `root`, relative, sorted.
QStringList tree(const QString& root) {
    QStringList paths;
    // System makes Qt list broken links and Hidden the dot files, so neither can slip past a
    // comparison. A link to a folder is listed but not entered, as FollowSymlinks is not asked
    // for.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) paths.append(QDir(root).relativeFilePath(it.next()));
    // The iterator promises no order, while the tests compare whole lists.
    paths.sort();
    return paths;
}

}  // namespace

TEST(UpdateArchive, NamesAndLinksThatStayInside) {
    // A single dot or a doubled slash within a path is accepted, but "Vesk/.." is refused although
    // it would only lead back to the top.
    const std::pair<const char*, bool> names[] = {
        {"Vesk/vesk", true}, {"Vesk/./a", true},  {"a", true},     {"Vesk//b", true},
        {"", false},         {"/etc/x", false},   {"../x", false}, {"Vesk/../../x", false},
        {"Vesk/..", false},  {"a\\..\\b", false}, {".", false},
    };
    for (const auto& [name, safe] : names) EXPECT_EQ(UpdateArchive::isSafeName(name), safe) << name;

    struct Link {
        const char* name;
        const char* target;
        bool safe;
    };
    // A target counts from the folder that holds the link: "Vesk/lib/a" sits two folders deep, so
    // two climbs end at the top and a third leaves the tree.
    const Link links[] = {
        {"Vesk/lib/a", "b", true},
        {"Vesk/lib/a", "../share/c", true},
        {"Vesk/lib/a", "../../top", true},  // the top of the unpacked tree
        {"Vesk/lib/a", "../../../out", false},
        {"Vesk/a", "/etc/passwd", false},
        {"Vesk/a", "b/../../..", false},  // climbing after a name could follow another link out
        {"Vesk/a", "b/..", false},
        {"Vesk/a", "", false},
        {"a", "..", false},
    };
    for (const Link& l : links)
        EXPECT_EQ(UpdateArchive::isSafeLink(l.name, l.target), l.safe)
            << l.name << " -> " << l.target;
}

TEST(UpdateArchive, UnpacksABundleWithItsModes) {
    QTemporaryDir dir;
    const QString target = dir.filePath(u"out"_s);
    ASSERT_TRUE(QDir().mkpath(target));
    const auto unpacked = UpdateArchive::extractBytes(
        bundleZip(u"1.2.3"_s, {{"Vesk/lib/", {}, EntryKind::folder, 0755},
                               {"Vesk/lib/data", "x"},
                               {"Vesk/lib/link", "data", EntryKind::link},
                               {"Vesk/setuid", "y", EntryKind::file, 04777}}),
        target);
    ASSERT_TRUE(unpacked.has_value()) << unpacked.error().reason.toStdString();
    EXPECT_EQ(tree(target),
              (QStringList{u"Vesk"_s, u"Vesk/bundle.json"_s, u"Vesk/lib"_s, u"Vesk/lib/data"_s,
                           u"Vesk/lib/link"_s, u"Vesk/setuid"_s, u"Vesk/vesk"_s,
                           u"Vesk/vesk-tunneld"_s, u"Vesk/vesk-web"_s}));
    EXPECT_TRUE(QFileInfo(target + u"/Vesk/vesk"_s).isExecutable());
    // symLinkTarget() answers with an absolute path, although the link itself holds just "data".
    EXPECT_EQ(QFileInfo(target + u"/Vesk/lib/link"_s).symLinkTarget(),
              QFileInfo(target + u"/Vesk/lib/data"_s).absoluteFilePath());
    // The entry asks for 04777, so a mode taken over unchanged would let others write the file.
    const auto setuid = QFileInfo(target + u"/Vesk/setuid"_s).permissions();
    EXPECT_FALSE(setuid & QFile::WriteOther);
}

TEST(UpdateArchive, HostileEntriesAreRefusedAndNothingLandsOutside) {
    struct Case {
        const char* name;
        QList<ZipEntry> extra;
    };
    // In the last case the link "in" points to its neighbour "lib" and stays inside, so what has
    // to be refused is the file written through it.
    const Case cases[] = {
        {"climbing name", {{"../escaped", "x"}}},
        {"deep climbing name", {{"Vesk/../../escaped", "x"}}},
        {"absolute name", {{"/tmp/escaped-absolute", "x"}}},
        {"link out", {{"Vesk/out", "../../..", EntryKind::link}}},
        {"absolute link", {{"Vesk/out", "/", EntryKind::link}}},
        {"write through an inside link",
         {{"Vesk/in", "lib", EntryKind::link},
          {"Vesk/lib/", {}, EntryKind::folder, 0755},
          {"Vesk/in/file", "x"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // Two folders deep, so that both climbing names would land in stage/escaped, still within
        // the temporary folder where the test can see it.
        const QString target = dir.filePath(u"stage/out"_s);
        ASSERT_TRUE(QDir().mkpath(target));
        const auto unpacked = UpdateArchive::extractBytes(bundleZip(u"1.0"_s, c.extra), target);
        EXPECT_FALSE(unpacked.has_value());
        EXPECT_FALSE(QFile::exists(dir.filePath(u"escaped"_s)));
        EXPECT_FALSE(QFile::exists(dir.filePath(u"stage/escaped"_s)));
        EXPECT_FALSE(QFile::exists(u"/tmp/escaped-absolute"_s));
        EXPECT_EQ(tree(dir.path()).filter(u"escaped"_s), QStringList());
    }
}

TEST(UpdateArchive, CapsEntriesAndBytes) {
    QTemporaryDir dir;
    // Six entries: the folder, its description, three programs and "big".
    const QByteArray archive = bundleZip(u"1.0"_s, {{"Vesk/big", QByteArray(4096, 'z')}});
    const auto fewEntries =
        UpdateArchive::extractBytes(archive, dir.path(), {.entries = 5, .bytes = 1 << 20});
    EXPECT_FALSE(fewEntries.has_value());
    QTemporaryDir second;
    // The 4096 bytes of "big" alone exceed this limit.
    const auto fewBytes =
        UpdateArchive::extractBytes(archive, second.path(), {.entries = 100, .bytes = 4000});
    EXPECT_FALSE(fewBytes.has_value());
    QTemporaryDir third;
    // Exactly six entries pass a limit of six. The contents come to 4178 bytes: 4096, three
    // programs of 12 and a description of 46.
    EXPECT_TRUE(UpdateArchive::extractBytes(archive, third.path(), {.entries = 6, .bytes = 5000})
                    .has_value());
}

TEST(UpdateArchive, NotAnArchiveIsRefused) {
    QTemporaryDir dir;
    for (const QByteArray& bytes :
         {QByteArray(), QByteArray("PK\x03\x04 broken"), QByteArray("plain text")})
        EXPECT_FALSE(UpdateArchive::extractBytes(bytes, dir.path()).has_value());
}
