#include "IncludeLayers.h"
#include "TestSupport.h"

#include <algorithm>
#include <functional>

namespace {

using namespace quelt::test::IncludeLayers;

const QString serviceRoot = QStringLiteral(QUELT_SOURCE_ROOT "/src/tunneld");

// The folders' floors as the service's README states them, lowest first;
// the folders of one floor stand side by side.
QList<QStringList> folderFloors() {
    return floors(serviceRoot + QStringLiteral("/README.md"));
}

// The floors of one folder's units as the folder's own README states them,
// lowest first; the units of one floor stand side by side.
QList<QStringList> unitFloors(const QString& folder) {
    return floors(serviceRoot + u'/' + folder + QStringLiteral("/README.md"));
}

// The first column of the rows of the table under `head` in a README, in
// order.
QStringList tableRows(const QString& notesPath, const QString& head) {
    QFile notes(notesPath);
    if (!notes.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromUtf8(notes.readAll());
    const QString start = head + QStringLiteral("\n|---|---|\n");
    const qsizetype at = text.indexOf(start);
    if (at < 0) return {};
    QStringList found;
    for (const QString& line : text.mid(at + start.size()).split(u'\n')) {
        if (!line.startsWith(QStringLiteral("| "))) break;
        found.append(line.section(QStringLiteral(" | "), 0, 0).mid(2));
    }
    return found;
}

// Calls `check` with each of the service's folders and its units' floors;
// fails where there is no folder, or where a folder's README draws no
// floors.
void forEachFolder(const std::function<void(const QString&, const QList<QStringList>&)>& check) {
    const QStringList folders = foldersUnder(serviceRoot);
    ASSERT_FALSE(folders.isEmpty());
    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        const QList<QStringList> floors = unitFloors(folder);
        ASSERT_FALSE(floors.isEmpty()) << "its README draws no floors";
        check(folder, floors);
    }
}

bool existsUnder(const QString& folder, const QString& file) {
    return QFile::exists(QStringLiteral(QUELT_SOURCE_ROOT "/src/") + folder + u'/' + file);
}

// The service's own file an include names, relative to the service's root:
// beside the including file, or by its folder from the root; empty for
// anything else.
QString ownTarget(const Include& inc) {
    const QString beside = QDir::cleanPath(QFileInfo(inc.file).path() + u'/' + inc.target);
    if (QFile::exists(serviceRoot + u'/' + beside)) return beside;
    if (QFile::exists(serviceRoot + u'/' + inc.target)) return inc.target;
    return {};
}

}  // namespace

// The folders stand on floors, and only the program (main.cpp) stands
// outside them, above every floor.
TEST(TunnelLayers, TheReadmeNamesEveryFolderOnce) {
    const QList<QStringList> floors = folderFloors();
    ASSERT_FALSE(floors.isEmpty());
    EXPECT_EQ(foldersNamed(floors), foldersUnder(serviceRoot));
    EXPECT_EQ(unitsIn(serviceRoot), QStringList{QStringLiteral("main")});
}

TEST(TunnelLayers, TheReadmeNamesEveryUnitOnce) {
    forEachFolder([](const QString& folder, const QList<QStringList>& floors) {
        EXPECT_EQ(foldersNamed(floors), unitsIn(serviceRoot + u'/' + folder));
    });
}

// Between folders an include looks down the folders' floors, or to a folder
// beside its own (never both ways round: NoFolderIncludesItselfThroughOthers);
// within a folder, down its units' floors.
TEST(TunnelLayers, EveryIncludeLooksDownTheFloors) {
    const QList<QStringList> floors = folderFloors();
    ASSERT_FALSE(floors.isEmpty());
    const QList<Include> includes = includesUnder(serviceRoot, Targets::asWritten);
    ASSERT_GT(includes.size(), 50);
    for (const Include& inc : includes) {
        const QString target = ownTarget(inc);
        if (target.isEmpty()) {
            // Runs as root: beside its own units, only the kit (named by
            // its folder) and the shared ground, never the application's
            // or the platform layer's code.
            const bool kit =
                inc.target.contains(u'/') && existsUnder(QStringLiteral("kit"), inc.target);
            EXPECT_TRUE(kit || existsUnder(QStringLiteral("common"), inc.target))
                << inc.file.toStdString() << " includes \"" << inc.target.toStdString()
                << "\", neither its own, the kit's nor the shared ground's";
            continue;
        }
        const QString folder = folderOf(inc.file);
        // The program stands above every floor.
        if (folder.isEmpty()) continue;
        const qsizetype own = floorOf(floors, folder);
        ASSERT_GE(own, 0) << inc.file.toStdString() << " lies outside every floor";
        const QString targetFolder = folderOf(target);
        if (targetFolder != folder) {
            const qsizetype below = floorOf(floors, targetFolder);
            EXPECT_GE(below, 0) << inc.file.toStdString() << ": " << target.toStdString();
            EXPECT_LE(below, own) << inc.file.toStdString() << " looks up at "
                                  << target.toStdString();
            continue;
        }
        const QList<QStringList> units = unitFloors(folder);
        const qsizetype unit = floorOf(units, unitNameOf(inc.file));
        ASSERT_GE(unit, 0) << inc.file.toStdString() << " lies outside its folder's floors";
        const qsizetype below = floorOf(units, unitNameOf(target));
        EXPECT_GE(below, 0) << inc.file.toStdString() << ": " << target.toStdString();
        EXPECT_LE(below, unit) << inc.file.toStdString() << " looks up at " << target.toStdString();
    }
}

// Each unit stands one floor of its folder above the highest of its
// folder's units it includes, so that the floors the notes draw are the
// code's own: a new include that lifts a unit, or a unit set higher than its
// includes put it, shows here, and the notes are drawn again.
TEST(TunnelLayers, EveryUnitStandsWhereItsIncludesPutIt) {
    const QList<Include> includes = includesUnder(serviceRoot, Targets::ownFiles);
    forEachFolder([&](const QString& folder, const QList<QStringList>& floors) {
        QMap<QString, QSet<QString>> within;  // unit → the folder's units it includes
        for (const Include& inc : includes)
            if (folderOf(inc.file) == folder && folderOf(inc.target) == folder &&
                unitNameOf(inc.file) != unitNameOf(inc.target))
                within[unitNameOf(inc.file)].insert(unitNameOf(inc.target));
        for (const QString& unit : unitsIn(serviceRoot + u'/' + folder)) {
            qsizetype highest = -1;
            for (const QString& target : within.value(unit))
                highest = std::max(highest, floorOf(floors, target));
            EXPECT_EQ(floorOf(floors, unit), highest + 1)
                << unit.toStdString() << " stands on floor " << floorOf(floors, unit) + 1
                << ", its includes put it on floor " << highest + 2;
        }
    });
}

// The service's README says what every folder holds, one row a folder in
// the order of its floors.
TEST(TunnelLayers, TheTableHasARowForEveryFolder) {
    const QList<QStringList> floors = folderFloors();
    ASSERT_FALSE(floors.isEmpty());
    QStringList folders;
    for (const QStringList& floor : floors)
        for (const QString& folder : floor) folders.append(u'`' + folder + QStringLiteral("/`"));
    EXPECT_EQ(
        tableRows(serviceRoot + QStringLiteral("/README.md"), QStringLiteral("| folder | holds |")),
        folders);
}

// A folder's README says what every floor of its line holds, one row a
// floor from the lowest up.
TEST(TunnelLayers, TheTableHasARowForEveryFloor) {
    forEachFolder([](const QString& folder, const QList<QStringList>& floors) {
        QStringList numbers;
        for (qsizetype i = 1; i <= floors.size(); ++i) numbers.append(QString::number(i));
        EXPECT_EQ(tableRows(serviceRoot + u'/' + folder + QStringLiteral("/README.md"),
                            QStringLiteral("| floor | holds |")),
                  numbers);
    });
}

// The service's folders and the kit's lie on one include path: a name both
// bore would let a file of the service stand in for the kit's file of the
// same path, and the floors above take the kit's file for the service's own.
TEST(TunnelLayers, NoFolderBearsAKitFoldersName) {
    const QStringList kit = foldersUnder(QStringLiteral(QUELT_SOURCE_ROOT "/src/kit"));
    ASSERT_FALSE(kit.isEmpty());
    for (const QString& folder : foldersUnder(serviceRoot))
        EXPECT_FALSE(kit.contains(folder))
            << "the service and the kit both hold " << folder.toStdString();
}

// Two folders of one floor may lean on each other only one way round.
TEST(TunnelLayers, NoFolderIncludesItselfThroughOthers) {
    const QStringList cycle = cycleIn(folderGraph(includesUnder(serviceRoot, Targets::ownFiles)));
    EXPECT_TRUE(cycle.isEmpty()) << cycle.join(QStringLiteral(" → ")).toStdString();
}

// A file that includes itself by a round way makes the order of its types
// depend on which header a reader opens first.
TEST(TunnelLayers, NoFileIncludesItselfThroughOthers) {
    const QStringList cycle =
        cycleIn(unitGraph(includesUnder(serviceRoot, Targets::ownFiles), Edges::all));
    EXPECT_TRUE(cycle.isEmpty()) << cycle.join(QStringLiteral(" → ")).toStdString();
}
