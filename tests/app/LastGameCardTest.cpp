// The last-game card's QML: what shows for each state.
#include "TestSupport.h"

#include "booster/LastGameBackdrop.h"

#include <QtQml/qqmlextensionplugin.h>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

// The design module is a static plugin: without this line the linker may leave it out, and the
// card's import of it would fail.
Q_IMPORT_QML_PLUGIN(QueltDesignPlugin)

namespace {

// Searches the whole tree below root by objectName and gives null if there is no match, so the
// names used here must stay the same as in the QML.
QQuickItem* child(QObject* root, const char* name) {
    return root->findChild<QQuickItem*>(QString::fromLatin1(name));
}

}  // namespace

TEST(LastGameCard, PlayButtonAndPillByState) {
    // The C++ type has to be registered before the engine compiles QML that uses it, so this comes
    // ahead of the component.
    vesk::LastGameBackdrop::registerType();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/vesk/booster/LastGameCard.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    // All four combinations: the button shows only when the game can be played and is not being
    // played already. With playing and canPlay both true it is hidden.
    const struct {
        bool playing;
        bool canPlay;
        bool button;
    } cases[] = {
        {false, true, true}, {true, true, false}, {false, false, false}, {true, false, false}};
    for (const auto& c : cases) {
        // A new card for each case, with the state given at creation, so nothing carries over from
        // the case before.
        std::unique_ptr<QObject> card(
            component.createWithInitialProperties({{"name", "<b>Игра</b>"},
                                                   {"note", "Играешь 5 мин"},
                                                   {"playing", c.playing},
                                                   {"canPlay", c.canPlay}}));
        ASSERT_TRUE(card);
        EXPECT_EQ(child(card.get(), "playButton")->isVisible(), c.button) << c.playing << c.canPlay;
        EXPECT_EQ(child(card.get(), "playingDot")->isVisible(), c.playing);
        QQuickItem* name = child(card.get(), "name");
        EXPECT_TRUE(name->isVisible()) << "no logo: the name is shown";
        // The name comes with tags in it on purpose: as plain text they appear as typed, while a
        // rich format would turn them into bold.
        EXPECT_EQ(name->property("textFormat").toInt(), 0 /* Text.PlainText */);
        EXPECT_EQ(name->property("text").toString(), "<b>Игра</b>");
    }
}

// The longest status the card shows keeps its end on a card as narrow as
// the panel's: it wraps to a second line in a taller pill.
TEST(LastGameCard, LongStatusWrapsInsteadOfBeingCut) {
    vesk::LastGameBackdrop::registerType();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/vesk/booster/LastGameCard.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    // Both states are tried because playing also shows the dot, which the first test checks, and
    // the text must fit either way.
    for (const bool playing : {false, true}) {
        std::unique_ptr<QObject> card(component.createWithInitialProperties(
            {{"name", "Counter-Strike 2"},
             {"note", "запущена — включи связь, чтобы ускорить"},
             {"playing", playing},
             {"width", 260}}));
        ASSERT_TRUE(card);
        QQuickItem* note = child(card.get(), "note");
        QQuickItem* pill = child(card.get(), "pill");
        EXPECT_FALSE(note->property("truncated").toBool()) << playing;
        // Not being truncated would also hold for a text that fits on one line; exactly two lines
        // shows that it wrapped.
        EXPECT_EQ(note->property("lineCount").toInt(), 2) << playing;
        EXPECT_GE(pill->height(), note->height()) << playing;
        // The pill's right edge may reach 248 at most, which leaves 12 of the card's 260 free
        // beside it.
        EXPECT_LE(pill->x() + pill->width(), 260 - 12) << playing;
    }
}
