#include "IncludeLayers.h"
#include "TestSupport.h"

namespace {

using namespace quelt::test::IncludeLayers;

const QString serviceRoot = QStringLiteral(QUELT_SOURCE_ROOT "/src/tunneld");

// The floors as the service's README states them, lowest first; the units
// of one floor stand side by side.
QList<QStringList> serviceFloors() {
    return floors(serviceRoot + QStringLiteral("/README.md"));
}

bool existsUnder(const QString& folder, const QString& file) {
    return QFile::exists(QStringLiteral(QUELT_SOURCE_ROOT "/src/") + folder + u'/' + file);
}

}  // namespace

TEST(TunnelLayers, TheReadmeNamesEveryUnitOnce) {
    const QList<QStringList> floors = serviceFloors();
    ASSERT_FALSE(floors.isEmpty());
    EXPECT_EQ(foldersNamed(floors), unitsIn(serviceRoot));
}

TEST(TunnelLayers, EveryIncludeLooksDownTheFloors) {
    const QList<QStringList> floors = serviceFloors();
    ASSERT_FALSE(floors.isEmpty());
    const QList<Include> includes = includesUnder(serviceRoot, Targets::asWritten);
    ASSERT_GT(includes.size(), 50);
    for (const Include& inc : includes) {
        const qsizetype own = floorOf(floors, unitNameOf(inc.file));
        ASSERT_GE(own, 0) << inc.file.toStdString() << " lies outside every floor";
        if (!QFile::exists(serviceRoot + u'/' + inc.target)) {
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
        const qsizetype target = floorOf(floors, unitNameOf(inc.target));
        EXPECT_GE(target, 0) << inc.file.toStdString() << ": " << inc.target.toStdString();
        EXPECT_LE(target, own) << inc.file.toStdString() << " looks up at "
                               << inc.target.toStdString();
    }
}

// A file that includes itself by a round way makes the order of its types
// depend on which header a reader opens first.
TEST(TunnelLayers, NoFileIncludesItselfThroughOthers) {
    const QStringList cycle =
        cycleIn(unitGraph(includesUnder(serviceRoot, Targets::ownFiles), Edges::all));
    EXPECT_TRUE(cycle.isEmpty()) << cycle.join(QStringLiteral(" → ")).toStdString();
}
