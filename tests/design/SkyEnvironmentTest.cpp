/*
 * Loads small QML scenes and checks what SkyEnvironment reports for the items in them, both
 * through bindings and through the C++ object that SkyEnvironment::of returns. A value comes from
 * the nearest item up the visual tree that sets it, then from SkyPlatform for the appearance and
 * accessibility values, and otherwise from a default. The palette scope decides whether the colour
 * scheme reaches the palette and the shadows. SkyPlatform is one instance shared by the tests, so
 * the fixture resets it after each. The checks read right after each change without running an
 * event loop, so changes have to arrive synchronously.
 */
#include "TestSupport.h"

#include "QmlTestSupport.h"
#include "controls/SkyAdaptiveStack.h"
#include "environment/SkyEnvironment.h"
#include "environment/SkyPlatform.h"
#include "tokens/SkyPaletteObject.h"
#include "tokens/SkyShadowSetObject.h"

#include <QScopeGuard>

#include <array>

using namespace quelt::design;
using quelt::test::QmlScene;
using namespace Qt::StringLiterals;

namespace {

class SkyEnvironmentTest : public testing::Test {
protected:
    // The platform object outlives each test, so a dark scheme or large text left behind would
    // change the defaults that the next test expects. The scene roots are locals of the test
    // bodies and are already gone when this runs.
    void TearDown() override { SkyPlatform::instance()->reset(); }
    QmlScene scene;
};

}  // namespace

// With no palette scope set, the dark platform scheme must not reach the palette or the shadows:
// paper stays white and the shadow theme stays light. A scene opts in to dark colours, as the
// scheme scope tests below do.
TEST_F(SkyEnvironmentTest, DefaultsWhereNothingIsSetEvenInTheDarkAppearance) {
    SkyPlatform::instance()->setColorScheme(SkyColorScheme::dark);
    auto root = scene.create(R"(
        Item {
            property color paper: SkyEnvironment.palette.paper
            property string shadows: SkyEnvironment.shadows.theme
            property bool still: SkyEnvironment.still
            property bool dimmed: SkyEnvironment.dimmed
            property real stageWidth: SkyEnvironment.stageWidth
            property int stageState: SkyEnvironment.stageState
            property int textSize: SkyEnvironment.textSize
        })");
    ASSERT_TRUE(root) << scene.errors.toStdString();
    EXPECT_EQ(root->property("paper").value<QColor>(), QColor(Qt::white));
    EXPECT_EQ(root->property("shadows").toString(), "light");
    EXPECT_FALSE(root->property("still").toBool());
    EXPECT_FALSE(root->property("dimmed").toBool());
    EXPECT_EQ(root->property("stageWidth").toDouble(), 560);
    // QML hands enum values over as plain ints, so the expected enumerator is cast before
    // comparing.
    EXPECT_EQ(root->property("stageState").toInt(), int(SkyStateKind::State::Night));
    EXPECT_EQ(root->property("textSize").toInt(), int(SkyTextSizeKind::Size::Large));
}

// The platform's own values where neither the desktop nor an ancestor sets
// them: light, standard contrast, motion and transparency allowed, large text.
TEST_F(SkyEnvironmentTest, PlatformValuesDefaultWhereNothingIsSet) {
    auto root = scene.create(R"(
        Item {
            property int scheme: SkyEnvironment.colorScheme
            property bool contrast: SkyEnvironment.increasedContrast
            property bool reduceMotion: SkyEnvironment.reduceMotion
            property bool reduceTransparency: SkyEnvironment.reduceTransparency
            property bool enlarged: SkyEnvironment.isEnlarged
            property bool note: SkyEnvironment.palette.isNote
            property Item backdrop: SkyEnvironment.backdrop
        })");
    ASSERT_TRUE(root) << scene.errors.toStdString();
    EXPECT_EQ(root->property("scheme").toInt(), int(SkyColorSchemeKind::Scheme::Light));
    EXPECT_FALSE(root->property("contrast").toBool());
    EXPECT_FALSE(root->property("reduceMotion").toBool());
    EXPECT_FALSE(root->property("reduceTransparency").toBool());
    EXPECT_FALSE(root->property("enlarged").toBool());
    EXPECT_FALSE(root->property("note").toBool());
    // With no backdrop set, the property reads as a null item, so users of the backdrop have to
    // expect null.
    EXPECT_EQ(root->property("backdrop").value<QQuickItem*>(), nullptr);
}

// Each property is looked up on its own: setting one on an item does not hide the others that its
// ancestors set.
TEST_F(SkyEnvironmentTest, InnermostSettingWinsAndChangesReachLiveItems) {
    auto root = scene.create(R"(
        Item {
            SkyEnvironment.dimmed: true
            SkyEnvironment.stageWidth: 400
            Item {
                objectName: "middle"
                SkyEnvironment.dimmed: false
                Item {
                    objectName: "leaf"
                    property bool dimmed: SkyEnvironment.dimmed
                    property real stageWidth: SkyEnvironment.stageWidth
                }
            }
            Item {
                Item { objectName: "other"; property bool dimmed: SkyEnvironment.dimmed }
            }
        })");
    ASSERT_TRUE(root) << scene.errors.toStdString();
    QObject* leaf = QmlScene::find(root.get(), "leaf");
    QObject* other = QmlScene::find(root.get(), "other");
    // The leaf takes dimmed from the middle item but stageWidth from the root, because the middle
    // item sets only dimmed. The other item takes dimmed from the root through a plain parent that
    // sets nothing.
    EXPECT_FALSE(leaf->property("dimmed").toBool());
    EXPECT_EQ(leaf->property("stageWidth").toDouble(), 400);
    EXPECT_TRUE(other->property("dimmed").toBool());

    // Changing the root after the scene is built must re-evaluate the leaf's binding, even though
    // the middle item between them has an environment of its own.
    SkyEnvironment::of(root.get())->setStageWidth(320);
    EXPECT_EQ(leaf->property("stageWidth").toDouble(), 320);

    // Clearing the inner setting lets the outer one through again.
    SkyEnvironment* middle = SkyEnvironment::of(QmlScene::find(root.get(), "middle"));
    // Unset is a state apart from false: after the reset the middle item stops answering for
    // dimmed, so the leaf sees the root's true. Calling setDimmed(false) would keep blocking it.
    middle->resetDimmed();
    EXPECT_TRUE(leaf->property("dimmed").toBool());
}

TEST_F(SkyEnvironmentTest, OnlyRealChangesAreAnnounced) {
    auto root = scene.create(R"(
        Item {
            Item { objectName: "leaf"; property bool dimmed: SkyEnvironment.dimmed }
        })");
    ASSERT_TRUE(root) << scene.errors.toStdString();
    // The signals are watched on the leaf while the setters are called on the root, so the counts
    // show what an inheriting item hears, not what the setter's own item does.
    SkyEnvironment* leaf = SkyEnvironment::of(QmlScene::find(root.get(), "leaf"));
    int dimmedSignals = 0, widthSignals = 0;
    QObject::connect(leaf, &SkyEnvironment::dimmedChanged, [&] { ++dimmedSignals; });
    QObject::connect(leaf, &SkyEnvironment::stageWidthChanged, [&] { ++widthSignals; });
    SkyEnvironment::of(root.get())->setDimmed(false);  // same as the default
    SkyEnvironment::of(root.get())->setDimmed(true);
    SkyEnvironment::of(root.get())->setDimmed(true);
    // The leaf's value goes false to false, false to true, then true to true, so just the middle
    // call counts. The first call does turn an unset value into a set one on the root, but the
    // leaf reads the same value as before and must stay silent.
    EXPECT_EQ(dimmedSignals, 1);
    // A change of dimmed must not announce other properties, or bindings on them would re-evaluate
    // for nothing.
    EXPECT_EQ(widthSignals, 0);
}

// With the scope set to Scheme on the root, the palette and the shadows below it follow the
// platform's colour scheme, also when it changes after the scene is built.
TEST_F(SkyEnvironmentTest, SchemeScopeSwapsPaletteAndShadowsOfALiveTree) {
    SkyPlatform::instance()->setColorScheme(SkyColorScheme::dark);
    auto root = scene.create(R"(
        Item {
            SkyEnvironment.paletteScope: SkyPaletteScope.Scheme
            Rectangle {
                objectName: "card"
                color: SkyEnvironment.palette.paper
                property string shadows: SkyEnvironment.shadows.theme
                property real lgRadius: SkyEnvironment.shadows.lg.radius
            }
        })");
    ASSERT_TRUE(root) << scene.errors.toStdString();
    QObject* card = QmlScene::find(root.get(), "card");
    EXPECT_EQ(card->property("color").value<QColor>(), QColor(0x1E, 0x2A, 0x47));
    EXPECT_EQ(card->property("shadows").toString(), "dark");
    // Reads a nested value, so the test also covers a binding that goes through the shadow set
    // object to one of its members.
    EXPECT_EQ(card->property("lgRadius").toDouble(), 12);
    SkyPlatform::instance()->setColorScheme(SkyColorScheme::light);
    EXPECT_EQ(card->property("color").value<QColor>(), QColor(Qt::white));
    EXPECT_EQ(card->property("shadows").toString(), "light");
}

// The inner Note scope replaces the outer Scheme scope for its subtree. The platform is dark, yet
// the leaf gets the note palette with light shadows, while the sibling outside the note still gets
// the dark palette.
TEST_F(SkyEnvironmentTest, NotePaletteIgnoresTheScheme) {
    SkyPlatform::instance()->setColorScheme(SkyColorScheme::dark);
    auto root = scene.create(R"(
        Item {
            SkyEnvironment.paletteScope: SkyPaletteScope.Scheme
            Item {
                SkyEnvironment.paletteScope: SkyPaletteScope.Note
                Item {
                    objectName: "leaf"
                    property bool isNote: SkyEnvironment.palette.isNote
                    property string shadows: SkyEnvironment.shadows.theme
                    property color ink2: SkyEnvironment.palette.ink2
                }
            }
            Item { objectName: "outside"; property string theme: SkyEnvironment.palette.theme }
        })");
    ASSERT_TRUE(root) << scene.errors.toStdString();
    QObject* leaf = QmlScene::find(root.get(), "leaf");
    EXPECT_TRUE(leaf->property("isNote").toBool());
    EXPECT_EQ(leaf->property("shadows").toString(), "light");
    EXPECT_EQ(leaf->property("ink2").value<QColor>(), QColor(0x5A, 0x52, 0x30));
    EXPECT_EQ(QmlScene::find(root.get(), "outside")->property("theme").toString(), "dark");
}

// The same item sets both the scheme and the scope, and the scope has to use that item's own
// scheme. The test leaves the platform scheme alone, so the dark palette can come only from this
// override.
TEST_F(SkyEnvironmentTest, AnInnerSchemeScopeWinsForItsSubtree) {
    auto root = scene.create(R"(
        Item {
            SkyEnvironment.paletteScope: SkyPaletteScope.Note
            Item {
                SkyEnvironment.colorScheme: SkyColorSchemeKind.Dark
                SkyEnvironment.paletteScope: SkyPaletteScope.Scheme
                Item { objectName: "leaf"; property string theme: SkyEnvironment.palette.theme }
            }
        })");
    ASSERT_TRUE(root) << scene.errors.toStdString();
    EXPECT_EQ(QmlScene::find(root.get(), "leaf")->property("theme").toString(), "dark");
}

TEST_F(SkyEnvironmentTest, ReparentedItemsReadTheirNewAncestors) {
    auto root = scene.create(R"(
        Item {
            Item { objectName: "dim"; SkyEnvironment.dimmed: true }
            Item { objectName: "leaf"; property bool dimmed: SkyEnvironment.dimmed }
        })");
    ASSERT_TRUE(root) << scene.errors.toStdString();
    auto* leaf = QmlScene::find(root.get(), "leaf");
    EXPECT_FALSE(leaf->property("dimmed").toBool());
    // This changes the visual parent and leaves the QObject parent as it was, so the leaf turning
    // dimmed shows that lookup follows the visual tree. The move itself must trigger the update,
    // since no environment value is set here.
    leaf->setParentItem(QmlScene::find(root.get(), "dim"));
    EXPECT_TRUE(leaf->property("dimmed").toBool());
}

// An override counts even when it equals the default: the inner item sets reduceMotion to false,
// and that must hold once the platform turns to true.
TEST_F(SkyEnvironmentTest, PlatformValuesReachEveryItemAndCanBeOverridden) {
    auto root = scene.create(R"(
        Item {
            property bool motion: SkyEnvironment.reduceMotion
            Item { objectName: "still"; SkyEnvironment.reduceMotion: false; property bool motion: SkyEnvironment.reduceMotion }
        })");
    ASSERT_TRUE(root) << scene.errors.toStdString();
    SkyPlatform::instance()->setReduceMotion(true);
    EXPECT_TRUE(root->property("motion").toBool());
    EXPECT_FALSE(QmlScene::find(root.get(), "still")->property("motion").toBool());
}

// Tests and screenshots start the platform values from the environment; a
// value that names nothing leaves the default.
TEST_F(SkyEnvironmentTest, EnvironmentVariablesSetThePlatformValuesAtStart) {
    // The order matters: setAll pairs these names by position with the values it is given.
    const char* names[] = {"QUELT_SKY_COLOR_SCHEME", "QUELT_SKY_INCREASED_CONTRAST",
                           "QUELT_SKY_REDUCE_MOTION", "QUELT_SKY_REDUCE_TRANSPARENCY",
                           "QUELT_SKY_TEXT_SIZE"};
    // Steps through the values alongside the names without checking the length, so each call must
    // pass five values. The reset at the end makes the platform read the variables again; setting
    // them alone would not change a platform object that already exists.
    const auto setAll = [&](std::initializer_list<const char*> values) {
        auto value = values.begin();
        for (const char* name : names) qputenv(name, *value++);
        SkyPlatform::instance()->reset();
    };
    // Runs on leaving the test body, before TearDown, so the fixture's reset no longer sees these
    // variables and later tests start from the defaults.
    const auto unsetAll = qScopeGuard([&] {
        for (const char* name : names) qunsetenv(name);
    });
    SkyPlatform* platform = SkyPlatform::instance();

    // Each value here differs from its default, and the three switches use different spellings of
    // true: 1, true and yes.
    setAll({"dark", "1", "true", "yes", "xLarge"});
    EXPECT_EQ(platform->colorScheme(), SkyColorScheme::dark);
    EXPECT_TRUE(platform->increasedContrast());
    EXPECT_TRUE(platform->reduceMotion());
    EXPECT_TRUE(platform->reduceTransparency());
    EXPECT_EQ(platform->textSize(), DynamicTypeSize::xLarge);

    // Names are matched by case, so "Dark" names no scheme and falls back to light, as "huge"
    // falls back to large. Following the first round, this also shows that a reset drops earlier
    // values instead of keeping them when a name is unknown.
    setAll({"Dark", "0", "", "no", "huge"});
    EXPECT_EQ(platform->colorScheme(), SkyColorScheme::light);
    EXPECT_FALSE(platform->increasedContrast());
    EXPECT_FALSE(platform->reduceMotion());
    EXPECT_FALSE(platform->reduceTransparency());
    EXPECT_EQ(platform->textSize(), DynamicTypeSize::large);
}

// The stack is a row up to xxxLarge and a column from the first accessibility size. The two sizes
// used here lie on either side of that switch.
TEST_F(SkyEnvironmentTest, AdaptiveStackTurnsIntoAColumnAtAccessibilitySizes) {
    auto root = scene.create(R"(
        Item {
            SkyAdaptiveStack {
                objectName: "stack"
                spacing: 10
                Rectangle { objectName: "a"; implicitWidth: 40; implicitHeight: 20 }
                Rectangle { objectName: "b"; implicitWidth: 60; implicitHeight: 10 }
            }
        })");
    ASSERT_TRUE(root) << scene.errors.toStdString();
    auto* stack = QmlScene::find<SkyAdaptiveStack>(root.get(), "stack");
    auto* b = QmlScene::find(root.get(), "b");
    // The layout is run by hand, so the positions can be checked without waiting for a window to
    // polish the items.
    const auto polish = [&] { stack->relayout(); };
    SkyPlatform::instance()->setTextSize(DynamicTypeSize::xxxLarge);
    polish();
    EXPECT_FALSE(stack->isColumn());
    // In the row, b starts after a's width and the spacing, 40 + 10 = 50, and is centred in the
    // row's height of 20, so y is (20 - 10) / 2 = 5. The width is 40 + 10 + 60 = 110.
    EXPECT_EQ(b->position(), QPointF(50, 5));
    EXPECT_EQ(stack->implicitWidth(), 110);
    // Set on the root item, not on the platform, so the stack must take the inherited size over
    // the platform's xxxLarge.
    SkyEnvironment::of(root.get())->setTextSizeKind(SkyTextSizeKind::Size::Accessibility1);
    polish();
    EXPECT_TRUE(stack->isColumn());
    // In the column, b sits below a's height of 20 with a gap of 5, not the row's spacing of 10,
    // so y is 25 and the total height is 20 + 5 + 10 = 35. As b is the widest child, its x is 0.
    EXPECT_EQ(b->position(), QPointF(0, 25));
    EXPECT_EQ(stack->implicitHeight(), 35);
}

// Both are set on one item: the explicit palette decides the palette, and the scope still decides
// whatever was not set explicitly.
TEST_F(SkyEnvironmentTest, AnExplicitPaletteWinsOverTheScopeOfItsOwnItem) {
    auto root = scene.create(R"(
        Item {
            SkyEnvironment.paletteScope: SkyPaletteScope.Note
            SkyEnvironment.palette: SkyPalettes.dark
            Item { objectName: "leaf"; property string theme: SkyEnvironment.palette.theme; property string shadows: SkyEnvironment.shadows.theme }
        })");
    ASSERT_TRUE(root) << scene.errors.toStdString();
    QObject* leaf = QmlScene::find(root.get(), "leaf");
    EXPECT_EQ(leaf->property("theme").toString(), "dark");
    EXPECT_EQ(leaf->property("shadows").toString(),
              "light");  // the note scope still set the shadows
    // Clearing the explicit palette uncovers the scope on the same item, so the theme falls back
    // to note, not to the default light palette.
    SkyEnvironment::of(root.get())->resetPalette();
    EXPECT_EQ(leaf->property("theme").toString(), "note");
}

TEST_F(SkyEnvironmentTest, BackdropIsInheritedAndForgottenWhenItGoes) {
    auto root = scene.create(R"(
        Item {
            Rectangle { id: sky; objectName: "sky"; width: 10; height: 10 }
            Item {
                SkyEnvironment.backdrop: sky
                Item { objectName: "leaf"; property Item seen: SkyEnvironment.backdrop }
            }
        })");
    ASSERT_TRUE(root) << scene.errors.toStdString();
    QObject* leaf = QmlScene::find(root.get(), "leaf");
    QQuickItem* sky = QmlScene::find(root.get(), "sky");
    EXPECT_EQ(leaf->property("seen").value<QQuickItem*>(), sky);
    // The QObject destructor takes the item out of its parent, so the root will not delete it a
    // second time. The inherited backdrop must then read as null instead of pointing at the
    // deleted item.
    delete sky;
    EXPECT_EQ(leaf->property("seen").value<QQuickItem*>(), nullptr);
}

// A platform change reaches a live tree top down, whatever order its
// environments were made in: an inner environment made before its ancestors'
// must not recompute from their values of before the change.
TEST_F(SkyEnvironmentTest, ALiveTreeFollowsThePlatformWhateverOrderItsEnvironmentsWereMade) {
    struct Order {
        const char* name;
        std::array<int, 3> made;  // 0 root, 1 middle, 2 leaf
    };
    // The numbers are creation order, not tree order: {2, 1, 0} makes the leaf's environment
    // before those of the ancestors it inherits from.
    const Order orders[] = {
        {"root first", {0, 1, 2}}, {"leaf first", {2, 1, 0}}, {"middle first", {1, 2, 0}}};
    // Environments attach to plain items once the module's types are
    // registered, which its first import does (run alone, nothing else has).
    ASSERT_TRUE(scene.create("Item {}")) << scene.errors.toStdString();
    SkyPlatform* platform = SkyPlatform::instance();
    for (const Order& order : orders) {
        // The previous round ends with reduced motion, reduced transparency, increased contrast
        // and large text set, so each order has to start from a clean platform.
        platform->reset();
        platform->setColorScheme(SkyColorScheme::dark);
        // Declared parent first, so they are destroyed leaf first and each child leaves its parent
        // while that parent still exists.
        QQuickItem root;
        QQuickItem middle(&root);
        QQuickItem leaf(&middle);
        QQuickItem* items[] = {&root, &middle, &leaf};
        // The call is made for its side effect: the first call for an item creates its
        // environment. Anything that touches an environment earlier in the round would spoil the
        // order under test.
        for (int index : order.made) SkyEnvironment::of(items[index]);
        SkyEnvironment::of(&root)->setPaletteScope(SkyPaletteScope::Scope::Scheme);
        // The leaf's environment already exists by now, so this fetches it without affecting the
        // creation order. The pointer is kept to check later that the object is not replaced.
        SkyEnvironment* inner = SkyEnvironment::of(&leaf);
        ASSERT_EQ(inner->palette(), SkyPaletteObject::forDark()) << order.name;

        // Three switches in a row, and the environment read is the same object throughout.
        for (const SkyColorScheme scheme :
             {SkyColorScheme::light, SkyColorScheme::dark, SkyColorScheme::light}) {
            platform->setColorScheme(scheme);
            const bool dark = scheme == SkyColorScheme::dark;
            EXPECT_EQ(SkyEnvironment::of(&leaf), inner) << order.name;
            EXPECT_EQ(inner->colorScheme(), scheme) << order.name;
            // Palettes and shadow sets are shared objects, so comparing pointers is enough to tell
            // which one is in use. The paper colour is checked as well, to show that the object
            // holds the right values.
            EXPECT_EQ(inner->palette(),
                      dark ? SkyPaletteObject::forDark() : SkyPaletteObject::forLight())
                << order.name;
            EXPECT_EQ(inner->palette()->paper(),
                      dark ? QColor(0x1E, 0x2A, 0x47) : QColor(Qt::white))
                << order.name;
            EXPECT_EQ(inner->shadows(),
                      dark ? SkyShadowSetObject::dark() : SkyShadowSetObject::light())
                << order.name;
        }
        // The remaining platform values have to travel the same path to the leaf, for each
        // creation order and with no item overriding them.
        platform->setReduceMotion(true);
        platform->setReduceTransparency(true);
        platform->setIncreasedContrast(true);
        platform->setTextSize(DynamicTypeSize::accessibility2);
        EXPECT_TRUE(inner->reduceMotion()) << order.name;
        EXPECT_TRUE(inner->reduceTransparency()) << order.name;
        EXPECT_TRUE(inner->increasedContrast()) << order.name;
        EXPECT_EQ(inner->typeSize(), DynamicTypeSize::accessibility2) << order.name;
        EXPECT_TRUE(SkyEnvironment::of(&middle)->reduceMotion()) << order.name;
    }
}

// The same in QML, where the root sets its scope once it is complete: an inner
// item that reads the environment while the scene is built has its
// environment before the root has one, or (made later by a loader) after.
TEST_F(SkyEnvironmentTest, AQmlSceneWithItsScopeSetOnCompletionFollowsThePlatform) {
    struct Scene {
        const char* name;
        // QML source text, not a flag: it is spliced into the scene below as the Loader's active
        // value.
        const char* loaderActive;
    };
    // With "true" the Loader can create the leaf while the scene is being built, before the root
    // sets its scope. With "false" the leaf is created only when the root's completion handler
    // activates the Loader, after the scope is set.
    const Scene scenes[] = {{"inner made first", "true"}, {"inner made later", "false"}};
    SkyPlatform* platform = SkyPlatform::instance();
    for (const Scene& built : scenes) {
        platform->reset();
        platform->setColorScheme(SkyColorScheme::dark);
        // Starting from a QByteArray lets + join the pieces, as two plain string literals cannot
        // be added.
        auto root = scene.create(QByteArray(R"(
            Item {
                property bool rootMotion: SkyEnvironment.reduceMotion
                Component.onCompleted: { SkyEnvironment.paletteScope = SkyPaletteScope.Scheme; inner.active = true }
                Item {
                    Loader {
                        id: inner
                        active: )") +
                                 built.loaderActive + R"(
                        sourceComponent: Item {
                            objectName: "leaf"
                            property color paper: SkyEnvironment.palette.paper
                            property string shadows: SkyEnvironment.shadows.theme
                            property int scheme: SkyEnvironment.colorScheme
                            property bool reduceMotion: SkyEnvironment.reduceMotion
                        }
                    }
                }
            })");
        ASSERT_TRUE(root) << scene.errors.toStdString();
        // The loaded item is in the visual tree, where findChild does not look.
        const auto findLeaf = [](QQuickItem* item, const auto& self) -> QQuickItem* {
            if (item->objectName() == u"leaf"_s) return item;
            for (QQuickItem* child : item->childItems())
                if (QQuickItem* found = self(child, self)) return found;
            return nullptr;
        };
        QQuickItem* leaf = findLeaf(qobject_cast<QQuickItem*>(root.get()), findLeaf);
        ASSERT_TRUE(leaf) << built.name;
        // Both ways of building must already end up dark here, including the leaf that was created
        // before the scope was set.
        EXPECT_EQ(leaf->property("paper").value<QColor>(), QColor(0x1E, 0x2A, 0x47)) << built.name;
        for (const SkyColorScheme scheme :
             {SkyColorScheme::light, SkyColorScheme::dark, SkyColorScheme::light}) {
            platform->setColorScheme(scheme);
            const bool dark = scheme == SkyColorScheme::dark;
            // Looks the leaf up again to show that a scheme change updates the existing item and
            // does not make the Loader build a new one.
            EXPECT_EQ(findLeaf(qobject_cast<QQuickItem*>(root.get()), findLeaf), leaf)
                << built.name;
            EXPECT_EQ(leaf->property("paper").value<QColor>(),
                      dark ? QColor(0x1E, 0x2A, 0x47) : QColor(Qt::white))
                << built.name;
            EXPECT_EQ(leaf->property("shadows").toString(), dark ? u"dark"_s : u"light"_s)
                << built.name;
            EXPECT_EQ(
                leaf->property("scheme").toInt(),
                int(dark ? SkyColorSchemeKind::Scheme::Dark : SkyColorSchemeKind::Scheme::Light))
                << built.name;
        }
        platform->setReduceMotion(true);
        EXPECT_TRUE(leaf->property("reduceMotion").toBool()) << built.name;
    }
}
