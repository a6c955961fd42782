/*
 * Drives the panel's controls with mouse events and property changes in a window, and reads back
 * sizes, opacities, positions and what the page recorded. Each test loads a small QML page through
 * the fixture, finds items by their objectName and clicks them at points given in their own
 * coordinates. Handlers in the page write to properties of its root, which the test then reads.
 * The platform's settings live in one shared object, so the fixture resets it after each test.
 */
#include "TestSupport.h"

#include "RenderSupport.h"
#include "environment/SkyPlatform.h"

#include <QAccessible>

#include <cmath>

using namespace quelt::design;
using quelt::test::RenderedScene;

namespace {

class PanelControls : public testing::Test {
protected:
    // Reduced motion set by one test would otherwise stay on for the next one in the same process.
    void TearDown() override { SkyPlatform::instance()->reset(); }

    // Googletest's ASSERT macros need a function that returns void, so a failed load is recorded
    // with ADD_FAILURE and null is returned. The caller must stop on null, because find() starts
    // from the scene's item.
    QQuickItem* load(const QByteArray& qml, QSize size = QSize(420, 200)) {
        if (!scene.load(qml, size)) {
            ADD_FAILURE() << scene.errors().toStdString();
            return nullptr;
        }
        return scene.item();
    }
    QQuickItem* find(const char* name) {
        return RenderedScene::findItem(scene.item(), QString::fromLatin1(name));
    }
    // The event goes to the window and not to the item, so Qt's own delivery decides who receives
    // it, as with a user's click.
    void click(QQuickItem* item, QPointF at) {
        QTest::mouseClick(scene.window(), Qt::LeftButton, {}, item->mapToScene(at).toPoint());
    }

    QQmlEngine engine;
    // Declared after the engine it uses, so it is destroyed first.
    RenderedScene scene{engine};
};

// The Accessible attached object of an item (its class is private to Qt).
QObject* accessibleOf(QObject* item) {
    // QML makes an attached object a child of the item it belongs to, so its class name among the
    // children finds it; null means the item has none.
    for (QObject* child : item->children())
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child;
    return nullptr;
}

// The page plays the owner: it binds isOn to `value` and only records what the row asks for.
// concat makes a new array to assign, since a push into `received` in place would not signal a
// change.
const QByteArray kSwitchRow = R"(
    Item {
        id: root
        width: 400; height: 120
        property var received: []
        property bool value: true
        GlassSwitchRow {
            objectName: "row"
            width: 400
            isOn: root.value
            labelText: "Игры"
            onAction: (next) => root.received = root.received.concat([next])
            SkyFaceText { objectName: "label"; face: SkyFaceKind.RowTitle; text: "Игры" }
        }
    })";

}  // namespace

TEST_F(PanelControls, SwitchRowHandsTheNegatedValueOnceAndNeverFlipsItself) {
    QQuickItem* root = load(kSwitchRow);
    ASSERT_TRUE(root);
    QQuickItem* row = find("row");
    QQuickItem* label = find("label");
    QQuickItem* look = find("switchLook");
    // On the label, in the gap, on the switch.
    click(label, QPointF(5, label->height() / 2));
    click(row, QPointF(row->width() / 2 + 40, row->height() / 2));
    click(look, QPointF(look->width() / 2, look->height() / 2));
    // `value` stays true through all three clicks, so each one asks for false; a row that flipped
    // itself would give false, true, false.
    EXPECT_EQ(root->property("received").toList(), (QVariantList{false, false, false}));
    EXPECT_TRUE(row->property("isOn").toBool());
    // The owner passes the new value back and the knob moves to the leading end.
    root->setProperty("value", false);
    // isOn has followed `value` to false, so this click asks for true.
    click(row, QPointF(10, row->height() / 2));
    EXPECT_EQ(root->property("received").toList().last(), QVariant(true));
}

TEST_F(PanelControls, SwitchRowIsAtLeast55TallAndDimsWhilePressed) {
    QQuickItem* root = load(kSwitchRow);
    ASSERT_TRUE(root);
    QQuickItem* row = find("row");
    EXPECT_GE(row->height(), 55);
    QQuickItem* content = find("pressContent");
    const QPoint at = row->mapToScene(QPointF(20, row->height() / 2)).toPoint();
    QTest::mousePress(scene.window(), Qt::LeftButton, {}, at);
    // The fade is animated, so the test polls until it ends; 30 s is the limit for a slow machine,
    // not the time expected.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(content->opacity() - 0.6) < 1e-6; }, 30000))
        << content->opacity();
    QTest::mouseRelease(scene.window(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(content->opacity() - 1.0) < 1e-6; }, 30000))
        << content->opacity();
}

TEST_F(PanelControls, SwitchRowInsideADisabledContainerDoesNotAct) {
    QQuickItem* root = load(kSwitchRow);
    ASSERT_TRUE(root);
    // Qt Quick hands a parent's disabled state down to its children, so the row is off though its
    // own `enabled` was not touched.
    root->setEnabled(false);
    QQuickItem* row = find("row");
    click(row, QPointF(20, row->height() / 2));
    EXPECT_TRUE(root->property("received").toList().isEmpty());
}

TEST_F(PanelControls, SwitchKnobJumpsUnderReduceMotion) {
    // Set before the page loads, so the row is created with reduced motion already on.
    SkyPlatform::instance()->setReduceMotion(true);
    QQuickItem* root = load(kSwitchRow);
    ASSERT_TRUE(root);
    QQuickItem* knob = find("knob");
    EXPECT_EQ(knob->x(), 22);
    // No event loop runs between this line and the next read, so an animation would have had no
    // time to move the knob from 22 to 2.
    root->setProperty("value", false);
    EXPECT_EQ(knob->x(), 2);  // at once, no spring
}

TEST_F(PanelControls, DisabledIconButtonIsFadedAndSilent) {
    QQuickItem* root = load(R"(
        Item {
            width: 200; height: 100
            property int clicks: 0
            GlassIconButton { objectName: "on"; x: 10; symbol: "xmark"; label: "Закрыть"; onClicked: parent.clicks++ }
            GlassIconButton { objectName: "off"; x: 100; symbol: "xmark"; label: "Закрыть"; enabled: false; onClicked: parent.clicks++ }
        })");
    ASSERT_TRUE(root);
    QQuickItem* on = find("on");
    QQuickItem* off = find("off");
    EXPECT_EQ(on->width(), 44);
    EXPECT_EQ(off->opacity(), 0.35);
    // The disabled button is clicked first, while the count is still 0, so a click it took cannot
    // be mistaken for one on the other button.
    click(off, QPointF(22, 22));
    EXPECT_EQ(root->property("clicks").toInt(), 0);
    click(on, QPointF(1, 1));  // the corner of the 44-point square still counts
    EXPECT_EQ(root->property("clicks").toInt(), 1);
}

TEST_F(PanelControls, ChipGrowsToItsTextAndNoticeHidesAnEmptyText) {
    QQuickItem* root = load(R"(
        Item {
            width: 800; height: 300
            GlassChip { objectName: "short"; text: "Все" }
            GlassChip { objectName: "long"; text: "Очень длинная подпись чипа, которую нельзя обрезать" }
            GlassNotice { objectName: "empty"; y: 60; width: 300; symbol: "info.circle"; title: "Заголовок"; text: "" }
            GlassNotice { objectName: "full"; y: 160; width: 300; symbol: "info.circle"; title: "Заголовок"; text: "Текст" }
        })",
                            QSize(800, 300));
    ASSERT_TRUE(root);
    QQuickItem* shortChip = find("short");
    QQuickItem* longChip = find("long");
    EXPECT_EQ(shortChip->height(), 36);
    EXPECT_GT(longChip->width(), 300);
    auto* text = RenderedScene::findItem(longChip, QStringLiteral("chipText"));
    // Width alone would not prove that the label is whole: a Text that cuts its content reports
    // `truncated`.
    EXPECT_EQ(text->property("truncated").toBool(), false);
    EXPECT_FALSE(RenderedScene::findItem(find("empty"), QStringLiteral("noticeText"))->isVisible());
    EXPECT_TRUE(RenderedScene::findItem(find("full"), QStringLiteral("noticeText"))->isVisible());
    // The empty text must also give up its room, not merely be invisible.
    EXPECT_LT(find("empty")->implicitHeight(), find("full")->implicitHeight());
}

TEST_F(PanelControls, GoldButtonIsFullWidthAndAtLeast52Tall) {
    QQuickItem* root = load(R"(
        Item {
            width: 300; height: 200
            property int clicks: 0
            GoldButton { objectName: "button"; width: parent.width; text: "OK"; onClicked: parent.clicks++ }
            GoldButton { objectName: "off"; y: 100; width: parent.width; text: "Нет"; enabled: false; onClicked: parent.clicks++ }
        })");
    ASSERT_TRUE(root);
    QQuickItem* button = find("button");
    EXPECT_EQ(button->width(), 300);
    EXPECT_GE(button->height(), 52);
    // Both buttons add to the same counter, so a click taken by the disabled one as well would
    // make it 2.
    click(button, QPointF(150, 26));
    click(find("off"), QPointF(150, 26));
    EXPECT_EQ(root->property("clicks").toInt(), 1);
    EXPECT_EQ(find("off")->opacity(), 0.5);
}

TEST_F(PanelControls, EmptyStatusLineKeepsItsHeightAndIsHiddenFromAssistiveTechnology) {
    QQuickItem* root = load(R"(
        Column {
            width: 300
            SkyStatusLine { objectName: "empty"; width: 300 }
            SkyStatusLine { objectName: "word"; width: 300; word: "Подключено" }
        })");
    ASSERT_TRUE(root);
    QQuickItem* empty = find("empty");
    // No word is set on this line, yet it is as tall as the filled one below, so a column does not
    // shift when a word appears.
    EXPECT_EQ(empty->height(), 56);
    QObject* attached = accessibleOf(empty);
    ASSERT_TRUE(attached);
    EXPECT_TRUE(attached->property("ignored").toBool());
    QObject* word = accessibleOf(find("word"));
    EXPECT_FALSE(word->property("ignored").toBool());
    EXPECT_EQ(word->property("name").toString(), QStringLiteral("Подключено"));
    EXPECT_EQ(find("word")->height(), 56);
}

TEST_F(PanelControls, ClockDigitsKeepOneWidthAndRollOnlyWhenMotionIsAllowed) {
    QQuickItem* root = load(R"(
        Column {
            SkyRollingText { objectName: "ones"; text: "1:11"; font.pixelSize: 17 }
            SkyRollingText { objectName: "eights"; text: "8:88"; font.pixelSize: 17 }
            SkyRollingText { objectName: "still"; text: "0:00"; font.pixelSize: 17; rolls: false }
        })");
    ASSERT_TRUE(root);
    // Narrow ones and wide eights must take the same room, or the clock would shift as its digits
    // change.
    EXPECT_EQ(find("ones")->implicitWidth(), find("eights")->implicitWidth());
    QQuickItem* still = find("still");
    still->setProperty("text", QStringLiteral("0:01"));
    ASSERT_TRUE(scene.drawFrames(1));
    // Without rolling the new digit stands in place at once: in the first
    // frame drawn after the change.
    QList<QQuickItem*> texts;
    // std::function gives the lambda a name by which it can call itself for the children. The
    // texts are known by class name, as QQuickText is private to Qt.
    std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
        if (qstrcmp(item->metaObject()->className(), "QQuickText") == 0) texts.append(item);
        for (QQuickItem* child : item->childItems()) collect(child);
    };
    collect(still);
    for (QQuickItem* text : texts) {
        // Only the digit that changed from 0:00 to 0:01 is judged; y = 0 is its resting place.
        if (text->property("text").toString() == QStringLiteral("1")) {
            EXPECT_EQ(text->y(), 0);
        }
    }
}

// Only pressing animates the button's look; turning it on or off is drawn at once.
TEST_F(PanelControls, GoldButtonShowsAChangeOfEnabledAtOnce) {
    QQuickItem* root = load(R"(
        Item {
            width: 300; height: 100
            GoldButton { objectName: "button"; width: parent.width; text: "OK" }
        })");
    ASSERT_TRUE(root);
    QQuickItem* button = find("button");
    // Each opacity is read straight after the change, with no event loop between. Repeated rounds
    // would also show an animation left over from an earlier one, as a value between 0.5 and 1.
    for (int round = 0; round < 3; ++round) {
        button->setEnabled(false);
        EXPECT_EQ(button->opacity(), 0.5) << round;
        button->setEnabled(true);
        EXPECT_EQ(button->opacity(), 1.0) << round;
    }
    // Pressing still fades the whole button to 0.9, over the press's 0.12 s.
    button->setProperty("keyPressed", true);
    // The opacities of the button and its inner body multiply on screen, so their product is
    // compared: 1.0 for the button and 0.9 for the body make 0.9, whichever of the two carries the
    // fade.
    QQuickItem* body = find("goldBody");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return std::abs(button->opacity() * body->opacity() - 0.9) < 1e-9; }, 30000))
        << button->opacity() * body->opacity();
}
