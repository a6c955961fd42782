#include "IncludeLayers.h"
#include "TestSupport.h"

namespace {

using namespace quelt::test::IncludeLayers;

// The application is two programs over one shared floor: the tray program
// (src/app), its web helper (src/web) and what both link (src/shared). Each
// has its own rooms and floors, stated in its notes.
struct Part {
    const char* name;
    QString root;
};

const QString sourceRoot = QStringLiteral(QUELT_SOURCE_ROOT "/src");
const Part tray{"tray program", sourceRoot + QStringLiteral("/app")};
const Part helper{"web helper", sourceRoot + QStringLiteral("/web")};
const Part shared{"shared floor", sourceRoot + QStringLiteral("/shared")};
const QList<Part> parts{tray, helper, shared};

// The floors as the part's README states them, lowest first; the folders
// of one floor stand side by side.
QList<QStringList> floorOrder(const Part& part) {
    return floors(part.root + QStringLiteral("/README.md"));
}

// Includes of files outside the part (the shared floor, the kit, the design
// system, the platform layer, Qt) are left out: the floors are the part's.
QList<Include> ownIncludes(const Part& part) {
    return includesUnder(part.root, Targets::ownFiles);
}

}  // namespace

TEST(AppLayers, TheReadmeNamesEveryFolderOnce) {
    for (const Part& part : parts) {
        SCOPED_TRACE(part.name);
        const QList<QStringList> floors = floorOrder(part);
        ASSERT_FALSE(floors.isEmpty());
        EXPECT_EQ(foldersNamed(floors), foldersUnder(part.root));
    }
}

TEST(AppLayers, EveryIncludeLooksDownTheFloors) {
    for (const Part& part : parts) {
        SCOPED_TRACE(part.name);
        const QList<QStringList> floors = floorOrder(part);
        ASSERT_FALSE(floors.isEmpty());
        const QList<Include> includes = ownIncludes(part);
        ASSERT_GT(includes.size(), 10);
        for (const Include& inc : includes) {
            // A program's main() stands above every floor.
            if (folderOf(inc.file).isEmpty()) continue;
            const qsizetype own = floorOf(floors, folderOf(inc.file));
            ASSERT_GE(own, 0) << inc.file.toStdString() << " lies outside every floor";
            const qsizetype target = floorOf(floors, folderOf(inc.target));
            EXPECT_GE(target, 0) << inc.file.toStdString() << ": " << inc.target.toStdString();
            EXPECT_LE(target, own)
                << inc.file.toStdString() << " looks up at " << inc.target.toStdString();
        }
    }
}

// The line between the two programs: the tray program never holds a window
// of the helper's (nor loads the web engine they need), the helper never
// reaches into the tray's models, and what both link knows neither.
TEST(AppLayers, NoProgramIncludesTheOthersFolders) {
    const struct {
        Part from;
        Part other;
    } lines[] = {{tray, helper}, {helper, tray}, {shared, tray}, {shared, helper}};
    for (const auto& line : lines) {
        for (const Include& inc : includesInto(line.from.root, line.other.root))
            ADD_FAILURE() << "the " << line.from.name << "'s " << inc.file.toStdString()
                          << " includes the " << line.other.name << "'s "
                          << inc.target.toStdString();
    }
}

// Every part's rooms are on one include path with the others' in the tests:
// a folder name the parts share would let an include of one program's room
// find the other's.
TEST(AppLayers, NoTwoPartsHaveAFolderOfOneName) {
    for (qsizetype i = 0; i < parts.size(); ++i)
        for (qsizetype j = i + 1; j < parts.size(); ++j)
            for (const QString& folder : foldersUnder(parts[i].root))
                EXPECT_FALSE(foldersUnder(parts[j].root).contains(folder))
                    << parts[i].name << " and " << parts[j].name << " both hold "
                    << folder.toStdString();
}

// Two rooms of one floor may lean on each other only one way round.
TEST(AppLayers, NoFolderIncludesItselfThroughOthers) {
    for (const Part& part : parts) {
        SCOPED_TRACE(part.name);
        const QStringList cycle = cycleIn(folderGraph(ownIncludes(part)));
        EXPECT_TRUE(cycle.isEmpty()) << cycle.join(QStringLiteral(" → ")).toStdString();
    }
}

// A file that includes itself by a round way makes the order of its types
// depend on which header a reader opens first.
TEST(AppLayers, NoFileIncludesItselfThroughOthers) {
    for (const Part& part : parts) {
        SCOPED_TRACE(part.name);
        const QStringList cycle = cycleIn(unitGraph(ownIncludes(part)));
        EXPECT_TRUE(cycle.isEmpty()) << cycle.join(QStringLiteral(" → ")).toStdString();
    }
}
