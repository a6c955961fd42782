// The last-game card's QML: what shows for each state.
#include "TestSupport.h"

#include <QtQml/qqmlextensionplugin.h>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

Q_IMPORT_QML_PLUGIN(QueltDesignPlugin)

namespace {

QQuickItem* child(QObject* root, const char* name) {
    return root->findChild<QQuickItem*>(QString::fromLatin1(name));
}

}  // namespace

TEST(LastGameCard, PlayButtonAndPillByState) {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/vesk/booster/LastGameCard.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    const struct {
        bool playing;
        bool canPlay;
        bool button;
    } cases[] = {
        {false, true, true}, {true, true, false}, {false, false, false}, {true, false, false}};
    for (const auto& c : cases) {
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
        EXPECT_EQ(name->property("textFormat").toInt(), 0 /* Text.PlainText */);
        EXPECT_EQ(name->property("text").toString(), "<b>Игра</b>");
    }
}
