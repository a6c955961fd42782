// The panel's games card with a booster model: the "Все игры" row with a
// catalogue, the last-game card once a game was played, and the booster
// opened after the popover closed.
#include "BoosterFixture.h"
#include "ConnectionParts.h"
#include "ScriptedStatusItem.h"

#include "shell/ConnectionPanelSource.h"
#include "shell/ConnectionUI.h"

#include <QQuickItem>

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
