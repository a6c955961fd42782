#include "IncludeLayers.h"
#include "TestSupport.h"

#include <algorithm>

namespace {

using namespace quelt::test::IncludeLayers;

const QString serviceRoot = QStringLiteral(QUELT_SOURCE_ROOT "/src/tunneld");

// The floors as the service's README states them, lowest first; the units
// of one floor stand side by side.
QList<QStringList> serviceFloors() {
    return floors(serviceRoot + QStringLiteral("/README.md"));
}

// The first column of the floor table's rows, in order.
QStringList tableFloors() {
    QFile notes(serviceRoot + QStringLiteral("/README.md"));
    if (!notes.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromUtf8(notes.readAll());
    const QString head = QStringLiteral("| floor | holds |\n|---|---|\n");
    const qsizetype start = text.indexOf(head);
    if (start < 0) return {};
    QStringList found;
    for (const QString& line : text.mid(start + head.size()).split(u'\n')) {
        if (!line.startsWith(QStringLiteral("| "))) break;
        found.append(line.section(QStringLiteral(" | "), 0, 0).mid(2));
    }
    return found;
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

// Each unit stands one floor above the highest of the service's units it
// includes, so that the floors the notes draw are the code's own: a new
// include that lifts a unit, or a unit set higher than its includes put it,
// shows here, and the notes are drawn again.
TEST(TunnelLayers, EveryUnitStandsWhereItsIncludesPutIt) {
    const QList<QStringList> floors = serviceFloors();
    ASSERT_FALSE(floors.isEmpty());
    QMap<QString, QSet<QString>> includes;  // unit → the service's units it includes
    for (const Include& inc : includesUnder(serviceRoot, Targets::ownFiles))
        if (unitNameOf(inc.file) != unitNameOf(inc.target))
            includes[unitNameOf(inc.file)].insert(unitNameOf(inc.target));
    for (const QString& unit : unitsIn(serviceRoot)) {
        qsizetype highest = -1;
        for (const QString& target : includes.value(unit))
            highest = std::max(highest, floorOf(floors, target));
        EXPECT_EQ(floorOf(floors, unit), highest + 1)
            << unit.toStdString() << " stands on floor " << floorOf(floors, unit) + 1
            << ", its includes put it on floor " << highest + 2;
    }
}

// The table says what every floor of the line holds, one row a floor from
// the lowest up.
TEST(TunnelLayers, TheTableHasARowForEveryFloor) {
    const QList<QStringList> floors = serviceFloors();
    ASSERT_FALSE(floors.isEmpty());
    QStringList numbers;
    for (qsizetype i = 1; i <= floors.size(); ++i) numbers.append(QString::number(i));
    EXPECT_EQ(tableFloors(), numbers);
}

// A file that includes itself by a round way makes the order of its types
// depend on which header a reader opens first.
TEST(TunnelLayers, NoFileIncludesItselfThroughOthers) {
    const QStringList cycle =
        cycleIn(unitGraph(includesUnder(serviceRoot, Targets::ownFiles), Edges::all));
    EXPECT_TRUE(cycle.isEmpty()) << cycle.join(QStringLiteral(" → ")).toStdString();
}
