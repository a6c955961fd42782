// The panel's games card with a booster model: the "Все игры" row with a
// catalogue, the last-game card once a game was played, and the booster
// opened after the popover closed; and the note under the games switch as it
// wraps.
#include "BoosterFixture.h"
#include "ConnectionParts.h"
#include "ScriptedStatusItem.h"

#include "tray/ConnectionPanelSource.h"
#include "tray/ConnectionUI.h"

#include "environment/SkyPlatform.h"

#include <QFont>
#include <QQuickItem>
#include <QTextLayout>

using namespace vesk;
using namespace vesk::test;

class ConnectionPanelGames : public BoosterFixture {};

TEST_F(ConnectionPanelGames, CatalogueRowLastGameCardAndTheBooster) {
    ConnectionParts parts;
    parts.make();
    ASSERT_TRUE(parts.addSetup());
    setCatalog({catalogGame("cs", {"cs2"}), catalogGame("dota")});
    installed = {installedGame("cs", {"/g/cs/"})};
    make();
    pass(true);

    ConnectionUI::Services services;
    services.statusItem = std::make_unique<platform::ScriptedStatusItem>();
    ConnectionUI ui(*parts.model, model.get(), std::move(services));
    bool shownWhenOpened = true;
    ui.openBooster = [&] { shownWhenOpened = ui.isShown(); };
    const auto child = [&](const char* name) {
        return ui.panelItem()->findChild<QQuickItem*>(QString::fromLatin1(name));
    };

    ui.showFromMenuBar();
    ASSERT_TRUE(ui.isShown());
    EXPECT_TRUE(child("gamesCard")->isVisible()) << "the setup routes games";
    EXPECT_TRUE(child("boosterRow")->isVisible()) << "the catalogue has games";
    EXPECT_FALSE(child("lastGame")->isVisible()) << "nothing played yet";

    ASSERT_TRUE(model->play("cs"));
    settle();
    EXPECT_TRUE(ui.panel()->showsLastGame());
    EXPECT_TRUE(child("lastGame")->isVisible());

    ui.panel()->openBooster();
    EXPECT_FALSE(shownWhenOpened) << "the popover closes before the booster opens";
    EXPECT_FALSE(ui.isShown());
}

// The lines the games note falls into: laid out as the panel's Text lays out
// its plain text (its font, its width, wrapping at word boundaries or
// anywhere), each line's text.
static QStringList noteLines(const QQuickItem& note) {
    const QString text = note.property("text").toString();
    QTextLayout layout(text, note.property("font").value<QFont>());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(note.width());
        lines.append(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

TEST(ConnectionPanelGamesNote, TheLatencyWrapsWithItsUnit) {
    using quelt::design::DynamicTypeSize;
    using quelt::design::SkyPlatform;
    ConnectionParts parts;
    parts.make();
    ASSERT_TRUE(parts.addSetup());
    parts.connectUp();
    ConnectionUI::Services services;
    services.statusItem = std::make_unique<platform::ScriptedStatusItem>();
    ConnectionUI ui(*parts.model, nullptr, std::move(services));
    ui.showFromMenuBar();
    ASSERT_TRUE(ui.isShown());
    auto* note = ui.panelItem()->findChild<QQuickItem*>(QStringLiteral("gamesNote"));
    ASSERT_TRUE(note);
    const DynamicTypeSize before = SkyPlatform::instance()->textSize();
    // Every text size, figures of one to five digits: the note's width and
    // its text's length move where the line breaks fall.
    for (const int ms : {7, 35, 200, 1234, 99999}) {
        parts.gamesThrough(QStringLiteral("gm-1"), ms);
        ASSERT_TRUE(note->property("text").toString().endsWith(u"мс")) << ms;
        for (int size = int(DynamicTypeSize::xSmall); size <= int(DynamicTypeSize::accessibility5);
             ++size) {
            SkyPlatform::instance()->setTextSize(DynamicTypeSize(size));
            const QStringList lines = noteLines(*note);
            ASSERT_FALSE(lines.isEmpty());
            // The figure closes the note: its last line holds the number too.
            EXPECT_TRUE(lines.last().contains(QString::number(ms)))
                << "size " << size << ", " << ms << " ms: " << lines.join(u'|').toStdString();
        }
    }
    SkyPlatform::instance()->setTextSize(before);
}
