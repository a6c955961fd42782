/*
 * Checks the update rules as plain functions over values: no window, network or clock takes part.
 * canAutoApply() decides from two versions whether a ready update may be installed unasked. That
 * kind of yes or no is then weighed together with a Scene, the state of the application, by
 * silent() for an update in the background and by beforeConnect() for one just ahead of a connect.
 * The remaining functions turn an outcome into the words shown to the user.
 */
#include "shell/UpdatePolicy.h"

#include "TestSupport.h"

using namespace vesk;
using namespace vesk::UpdatePolicy;
using namespace Qt::StringLiterals;

namespace {

// An update has to be ready and must differ from the one applied before. Ready 1.1.0 after applied
// 1.0.9 may go; 1.1.0 after 1.1.0 may not, which keeps the same version from being applied over
// and over.
TEST(UpdatePolicy, CanAutoApply) {
    struct Row {
        std::optional<QString> ready, applied;
        bool can;
    };
    for (const Row& r : {Row{std::nullopt, std::nullopt, false},
                         Row{std::nullopt, u"1.1.0"_s, false}, Row{u"1.1.0"_s, std::nullopt, true},
                         Row{u"1.1.0"_s, u"1.0.9"_s, true}, Row{u"1.1.0"_s, u"1.1.0"_s, false}})
        EXPECT_EQ(canAutoApply(r.ready, r.applied), r.can)
            << r.ready.value_or(u"-"_s).toStdString() << " "
            << r.applied.value_or(u"-"_s).toStdString();
}

TEST(UpdatePolicy, SilentRule) {
    struct Row {
        const char* name;
        bool can;
        Scene scene;
        Silent silent;
    };
    const Scene quiet{};
    Scene on = quiet;
    on.connected = true;
    // Takes a pointer to a Scene member and returns a quiet scene with that one flag set, so each
    // row below shows that its flag alone is enough to forbid a silent update.
    const auto with = [&](auto field) {
        Scene s = quiet;
        s.*field = true;
        return s;
    };
    const Row rows[] = {
        {"nothing ready", false, quiet, Silent::no},
        {"disconnected and quiet", true, quiet, Silent::yes},
        {"connected: wait for an idle user", true, on, Silent::whenIdle},
        {"cinema window exists", true, with(&Scene::cinemaOpen), Silent::no},
        {"booster window exists", true, with(&Scene::boosterWindow), Silent::no},
        {"panel shown", true, with(&Scene::panelShown), Silent::no},
        {"starting or approving", true, with(&Scene::connectionBusy), Silent::no},
        {"game in play", true, with(&Scene::gameInPlay), Silent::no},
    };
    for (const Row& r : rows) EXPECT_EQ(silent(r.can, r.scene), r.silent) << r.name;
    EXPECT_EQ(idleNeeded, 600.0);
}

TEST(UpdatePolicy, BeforeConnect) {
    struct Row {
        const char* name;
        bool can;
        Scene scene;
        bool install;
    };
    Scene game;
    game.gameInPlay = true;
    // Both flags are set because a window in view also exists; `hidden` sets just the first, and
    // the differing results show that being in view is what decides.
    Scene inView;
    inView.boosterWindow = inView.boosterInView = true;
    Scene hidden;  // a booster window that is not in view does not hold it back
    hidden.boosterWindow = true;
    Scene cinema;  // neither does the cinema, the panel or being connected
    cinema.cinemaOpen = cinema.panelShown = cinema.connected = true;
    const Row rows[] = {
        {"nothing installable", false, {}, false}, {"installable", true, {}, true},
        {"game in play", true, game, false},       {"booster in view", true, inView, false},
        {"booster hidden", true, hidden, true},    {"cinema open", true, cinema, true},
    };
    for (const Row& r : rows) EXPECT_EQ(beforeConnect(r.can, r.scene), r.install) << r.name;
}

// The arguments of checked() are the ready version, the error and the running version. A ready
// version wins over an error, and an error wins over the message that this is the latest version.
TEST(UpdatePolicy, WhatTheCheckTells) {
    EXPECT_EQ(checked(std::nullopt, std::nullopt, u"1.0.0"_s),
              (Alert{u"Это последняя версия"_s, u"Vesk 1.0.0"_s, {}}));
    EXPECT_EQ(checked(std::nullopt, u"update.json: нет связи с сервером"_s, u"1.0.0"_s),
              (Alert{u"Обновление не проверилось"_s,
                     u"Нет связи с сайтом Vesk (update.json: нет связи с сервером). Попробую "
                     u"сам позже."_s,
                     {}}));
    // A ready update is offered even when the check failed afterwards.
    EXPECT_EQ(checked(u"1.2.0"_s, u"x"_s, u"1.0.0"_s),
              (Alert{u"Вышел Vesk 1.2.0"_s,
                     u"Vesk закроется и сразу откроется новым. Всё останется как было."_s,
                     {u"Обновить"_s, u"Позже"_s}}));
    // The page is shown without its scheme and closing slash, so all three spellings have to give
    // the same sentence.
    for (const auto& page : {u"https://vesk.example.net/mac/"_s, u"https://vesk.example.net/mac"_s,
                             u"vesk.example.net/mac"_s})
        EXPECT_EQ(
            notInstalled(page).text,
            u"Скачай новую версию на странице vesk.example.net/mac и перенеси в «Программы»."_s)
            << page.toStdString();
    EXPECT_EQ(noticeBody(u"1.2.0"_s), u"Теперь версия 1.2.0. Всё осталось как было."_s);
}

}  // namespace
