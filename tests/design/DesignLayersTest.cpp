#include "IncludeLayers.h"
#include "TestSupport.h"

#include <iostream>

namespace {

using namespace quelt::test::IncludeLayers;

const QString designRoot = QStringLiteral(QUELT_SOURCE_ROOT "/src/design");

// The floors as the design's notes state them, lowest first; folders that
// share a floor are separated by commas.
QList<QStringList> designFloors() {
    return floors(designRoot + QStringLiteral("/DESIGN.md"));
}

QList<Include> designIncludes() {
    return includesUnder(designRoot, Targets::asWritten);
}

}  // namespace

TEST(DesignLayers, TheNotesNameEveryFolderOnce) {
    const QList<QStringList> layers = designFloors();
    ASSERT_FALSE(layers.isEmpty());
    EXPECT_EQ(foldersNamed(layers), foldersUnder(designRoot, {QStringLiteral("resources")}));
}

// A floor sees only the floors beneath it: neither a higher floor nor a
// neighbour on its own.
TEST(DesignLayers, EveryIncludeLooksDownTheFloors) {
    const QList<QStringList> layers = designFloors();
    ASSERT_FALSE(layers.isEmpty());
    const QList<Include> includes = designIncludes();
    ASSERT_GT(includes.size(), 100);
    QStringList upward;
    for (const Include& inc : includes) {
        const qsizetype own = floorOf(layers, folderOf(inc.file));
        ASSERT_GE(own, 0) << inc.file.toStdString() << " lies outside every floor";
        if (!inc.target.contains(u'/')) {
            // Only the shared ground sits on the include path without a folder.
            EXPECT_TRUE(
                QFile::exists(QStringLiteral(QUELT_SOURCE_ROOT "/src/common/") + inc.target))
                << inc.file.toStdString() << " includes \"" << inc.target.toStdString()
                << "\" without its folder";
            continue;
        }
        const qsizetype target = floorOf(layers, folderOf(inc.target));
        EXPECT_GE(target, 0) << inc.file.toStdString() << ": " << inc.target.toStdString();
        const bool down = target < own || folderOf(inc.target) == folderOf(inc.file);
        if (!down) upward.append(inc.file + QStringLiteral(" → ") + inc.target);
    }
    std::cout << "design includes that run back up: " << upward.size() << '\n';
    EXPECT_TRUE(upward.isEmpty()) << upward.join(u'\n').toStdString();
}

// A file that includes itself by a round way makes the order of its types
// depend on which header a reader opens first; folders that include each
// other cannot be read one without the other.
TEST(DesignLayers, NoFileOrFolderIncludesItselfThroughOthers) {
    const QList<Include> includes = designIncludes();
    const QMap<QString, QSet<QString>> units = unitGraph(includes);
    const QMap<QString, QSet<QString>> folders = folderGraph(includes);
    EXPECT_EQ(cycleIn(units), QStringList{}) << "files";
    EXPECT_EQ(cycleIn(folders), QStringList{}) << "folders";
}
