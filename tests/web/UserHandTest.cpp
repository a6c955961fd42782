// Whether the user's acts in the cinema window let the page open windows,
// applications and downloads: decided by where every act of the last
// moments went, as the page answers, whatever order its answers and the
// page's requests arrive in.
#include "cinema/UserHand.h"

#include "TestSupport.h"

#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>
#include <optional>
#include <vector>

using vesk::UserHand;

namespace {

// A window with a view in it, and a page whose answers to "where did this
// act go" the test hands back when it chooses.
struct Rig {
    QQuickWindow window;
    QQuickItem view;
    std::vector<std::function<void(const QVariant&)>> answers;
    UserHand hand{&window, &view, [] { return 1.0; },
                  [this](const QString&, std::function<void(const QVariant&)> done) {
                      answers.push_back(std::move(done));
                  }};

    Rig() {
        window.resize(400, 300);
        view.setParentItem(window.contentItem());
        view.setSize(QSizeF(400, 300));
    }

    // A click in the view; its answer is the next in `answers`.
    void click() {
        const QPointF at(50, 50);
        QMouseEvent press(QEvent::MouseButtonPress, at, at, window.mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &press);
    }

    // What `ask` answers: nothing yet, or yes or no.
    std::optional<bool>& ask() {
        asked.reset();
        hand.ask([this](bool yes) { asked = yes; });
        return asked;
    }

    std::optional<bool> asked;
};

constexpr bool inPage = true;
constexpr bool inFrame = false;

}  // namespace

TEST(UserHand, NoActIsNoAsking) {
    Rig rig;
    EXPECT_EQ(rig.ask(), false);
    EXPECT_FALSE(rig.hand.now());
}

TEST(UserHand, AnActInThePageItselfAsks) {
    Rig rig;
    rig.click();
    ASSERT_EQ(rig.answers.size(), 1u);
    // Asked before the page has placed the act: the answer waits for it.
    std::optional<bool>& asked = rig.ask();
    EXPECT_EQ(asked, std::nullopt);
    EXPECT_FALSE(rig.hand.now());
    rig.answers[0](inPage);
    EXPECT_EQ(asked, true);
    EXPECT_TRUE(rig.hand.now());
    EXPECT_EQ(rig.ask(), true);
}

TEST(UserHand, AnActInAFrameDoesNotAsk) {
    Rig rig;
    rig.click();
    rig.answers[0](inFrame);
    EXPECT_EQ(rig.ask(), false);
    EXPECT_FALSE(rig.hand.now());
}

// A frame the user clicked holds the engine's activation for a while: its
// request may reach the window after the user's next click, in the page
// itself. Taken as the page's, it would act in the user's name.
TEST(UserHand, AFramesActStillCountsAfterALaterActInThePage) {
    struct Case {
        const char* name;
        bool placedInOrder;
        bool askBeforeAnswers;
    };
    for (const Case c :
         {Case{"answers in order", true, false}, Case{"answers in reverse", false, false},
          Case{"asked before the answers, in order", true, true},
          Case{"asked before the answers, in reverse", false, true}}) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.click();  // in the frame
        rig.click();  // in the page itself
        ASSERT_EQ(rig.answers.size(), 2u);
        std::optional<bool> early;
        if (c.askBeforeAnswers) rig.hand.ask([&](bool yes) { early = yes; });
        if (c.placedInOrder) {
            rig.answers[0](inFrame);
            rig.answers[1](inPage);
        } else {
            rig.answers[1](inPage);
            rig.answers[0](inFrame);
        }
        if (c.askBeforeAnswers) {
            EXPECT_EQ(early, false);
        }
        EXPECT_EQ(rig.ask(), false);
        EXPECT_FALSE(rig.hand.now());
    }
}

TEST(UserHand, SeveralActsInThePageItselfAskWhateverTheOrderOfTheirAnswers) {
    Rig rig;
    rig.click();
    rig.click();
    std::optional<bool>& asked = rig.ask();
    rig.answers[1](inPage);
    // The first act is not placed yet: it may have gone to a frame.
    EXPECT_EQ(asked, std::nullopt);
    rig.answers[0](inPage);
    EXPECT_EQ(asked, true);
}
