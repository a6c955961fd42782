#include "IncludeLayers.h"
#include "TestSupport.h"

namespace {

using namespace quelt::test::IncludeLayers;

const QString appRoot = QStringLiteral(QUELT_SOURCE_ROOT "/src/app");

// The floors as the application's README states them, lowest first; the
// folders of one floor stand side by side.
QList<QStringList> floorOrder() {
    return floors(appRoot + QStringLiteral("/README.md"));
}

// Includes of files outside the application (the kit, the design system,
// the platform layer, Qt) are left out: the floors are the application's.
QList<Include> appIncludes() {
    return includesUnder(appRoot, Targets::ownFiles);
}

}  // namespace

TEST(AppLayers, TheReadmeNamesEveryFolderOnce) {
    const QList<QStringList> floors = floorOrder();
    ASSERT_FALSE(floors.isEmpty());
    EXPECT_EQ(foldersNamed(floors), foldersUnder(appRoot));
}

TEST(AppLayers, EveryIncludeLooksDownTheFloors) {
    const QList<QStringList> floors = floorOrder();
    ASSERT_FALSE(floors.isEmpty());
    const QList<Include> includes = appIncludes();
    ASSERT_GT(includes.size(), 100);
    for (const Include& inc : includes) {
        // The program's main() stands above every floor.
        if (folderOf(inc.file).isEmpty()) continue;
        const qsizetype own = floorOf(floors, folderOf(inc.file));
        ASSERT_GE(own, 0) << inc.file.toStdString() << " lies outside every floor";
        const qsizetype target = floorOf(floors, folderOf(inc.target));
        EXPECT_GE(target, 0) << inc.file.toStdString() << ": " << inc.target.toStdString();
        EXPECT_LE(target, own) << inc.file.toStdString() << " looks up at "
                               << inc.target.toStdString();
    }
}

// Two rooms of one floor may lean on each other only one way round.
TEST(AppLayers, NoFolderIncludesItselfThroughOthers) {
    const QStringList cycle = cycleIn(folderGraph(appIncludes()));
    EXPECT_TRUE(cycle.isEmpty()) << cycle.join(QStringLiteral(" → ")).toStdString();
}

// A file that includes itself by a round way makes the order of its types
// depend on which header a reader opens first.
TEST(AppLayers, NoFileIncludesItselfThroughOthers) {
    const QStringList cycle = cycleIn(unitGraph(appIncludes()));
    EXPECT_TRUE(cycle.isEmpty()) << cycle.join(QStringLiteral(" → ")).toStdString();
}
