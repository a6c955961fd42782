#include "IncludeLayers.h"
#include "TestSupport.h"

namespace {

using namespace quelt::test::IncludeLayers;

const QString kitRoot = QStringLiteral(QUELT_SOURCE_ROOT "/src/kit");

// The layer order as the kit's README states it, lowest first.
QList<QStringList> layerOrder() {
    return floors(kitRoot + QStringLiteral("/README.md"));
}

}  // namespace

TEST(KitLayers, TheReadmeNamesEveryFolderOnce) {
    const QList<QStringList> layers = layerOrder();
    ASSERT_FALSE(layers.isEmpty());
    EXPECT_EQ(foldersNamed(layers), foldersUnder(kitRoot, {QStringLiteral("resources")}));
}

TEST(KitLayers, EveryIncludeLooksDownTheOrder) {
    const QList<QStringList> layers = layerOrder();
    ASSERT_FALSE(layers.isEmpty());
    const QList<Include> includes = includesUnder(kitRoot, Targets::asWritten);
    ASSERT_GT(includes.size(), 100);
    for (const Include& inc : includes) {
        const qsizetype own = floorOf(layers, folderOf(inc.file));
        ASSERT_GE(own, 0) << inc.file.toStdString() << " lies outside every layer";
        if (!inc.target.contains(u'/')) {
            // Only the shared ground and the generated settings sit on the
            // include path without a folder.
            const bool common =
                QFile::exists(QStringLiteral(QUELT_SOURCE_ROOT "/src/common/") + inc.target);
            EXPECT_TRUE(common || inc.target == u"BuildSettings.h")
                << inc.file.toStdString() << " includes \"" << inc.target.toStdString()
                << "\" without its folder";
            continue;
        }
        const qsizetype target = floorOf(layers, folderOf(inc.target));
        EXPECT_GE(target, 0) << inc.file.toStdString() << ": " << inc.target.toStdString();
        EXPECT_LE(target, own) << inc.file.toStdString() << " looks up at "
                               << inc.target.toStdString();
    }
}

// A file that includes itself by a round way makes the order of its types
// depend on which header a reader opens first.
TEST(KitLayers, NoFileIncludesItselfThroughOthers) {
    const QStringList cycle = cycleIn(unitGraph(includesUnder(kitRoot, Targets::asWritten)));
    ASSERT_TRUE(cycle.isEmpty()) << cycle.join(QStringLiteral(" → ")).toStdString();
}
