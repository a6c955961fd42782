/*
 * Drives the reminders of new releases from end to end against fakes. A pass reads the follow list
 * with the site's session cookie, asks the release API about those titles and replaces the pending
 * notifications with the resulting plan. The tests fix when a pass runs, what it asks, and above
 * all when it must leave the pending reminders as they are. Both services are answered from the
 * fixture's fields, the notification centre is a fake, and delays pass only when a test advances
 * the shared virtual time.
 */
#include "reminders/FollowList.h"
#include "reminders/Reminders.h"

#include "desktop/AppIdentity.h"

#include "site/Site.h"
#include "site/SiteCookies.h"

#include "FakeNotificationCenter.h"
#include "TestSupport.h"

#include "../kit/ReleaseTestEvents.h"
#include "base/JsonSettings.h"
#include "base/VirtualTime.h"
#include "service/ClientIdentity.h"
#include "service/TwoRoads.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace vesk;
using platform::FakeNotificationCenter;
using platform::NotificationCenter;
using Result = quelt::HttpTransport::Result;

namespace {

Result answer(int status, const QByteArray& body) {
    return quelt::HttpTransport::Answer{body, status, {}};
}

// Starts in the state where a pass goes all the way: permission granted, signed in, titles 5 and 7
// followed and no releases. A test then changes the one thing it is about.
class RemindersTest : public ::testing::Test {
public:
    RemindersTest() {
        defaults = quelt::JsonSettings::open(dir.filePath(u"defaults.json"_s));
        center.status = NotificationCenter::Authorization::authorized;
        // A pass counts as signed in through this cookie, whose domain has to be the site's own
        // host.
        QNetworkCookie session("sid", "s1");
        session.setDomain(Site::home().host());
        cookies = {session};
    }

    // Builds the options over the fixture's own objects. The centre, settings and cookies go in as
    // plain pointers, so a Reminders must not outlive the fixture; as a local of the test body it
    // is gone first.
    Reminders::Options options() {
        Reminders::Options o;
        o.center = &center;
        o.defaults = defaults.get();
        // The cookies are handed over at this moment, so a test that edits `cookies` must do it
        // before calling options().
        siteCookies.set(cookies);
        o.cookies = &siteCookies;
        o.followList = QUrl(u"https://follow.test/api/follow"_s);
        // The answer is read when the request is sent, not when the options are built, so a test
        // can change `followAnswer` between two passes of the same Reminders.
        o.send = [this](quelt::HttpTransport::Request request,
                        quelt::CancelToken) -> QCoro::Task<Result> {
            followRequests.append(request);
            co_return followAnswer;
        };
        o.client = quelt::ReleaseClient(
            quelt::ClientIdentity(u"1.0"_s, u"1"_s, u"0123456789abcdef0123456789abcdef"_s,
                                  quelt::ClientIdentity::Platform::linux),
            QUrl(u"https://api.test/"_s), [] { return std::optional<QString>(); }, std::nullopt,
            0.0, quelt::TwoRoads::shared(),
            [this](quelt::HttpTransport::Request request, int,
                   quelt::CancelToken) -> QCoro::Task<Result> {
                // Kept apart from the follow requests, so a test can tell how far a pass came: a
                // follow request without a release request means that it stopped after the list.
                releaseRequests.append(request);
                co_return releaseAnswer;
            },
            time, time);
        // The clock and the sleeper are the same object, so one advance() both moves the time that
        // is read and wakes the waits that are due.
        o.clock = time;
        o.sleeper = time;
        return o;
    }

    // The release API's answer for these events.
    void releases(const QList<quelt::ReleaseEvent>& events) {
        QJsonArray items;
        for (const quelt::ReleaseEvent& event : events) items.append(event.encode());
        // `ok` has to be true: an answer with `ok` false counts as a failed request and leaves the
        // pending reminders alone.
        releaseAnswer =
            answer(200, QJsonDocument(QJsonObject{{u"ok"_s, true}, {u"items"_s, items}}).toJson());
    }

    // Declared before `defaults`, so it is destroyed after it: QSettings writes its unsaved
    // changes when destroyed and needs the folder to be there still.
    QTemporaryDir dir;
    std::unique_ptr<QSettings> defaults;
    std::shared_ptr<quelt::VirtualTime> time = std::make_shared<quelt::VirtualTime>();
    FakeNotificationCenter center;
    QList<QNetworkCookie> cookies;
    SiteCookies siteCookies;
    QList<quelt::HttpTransport::Request> followRequests;
    QList<quelt::HttpTransport::Request> releaseRequests;
    Result followAnswer = answer(200, R"({"items":[{"titleId":5},{"titleId":7}]})");
    Result releaseAnswer = answer(200, R"({"ok":true,"items":[]})");
};

}  // namespace

// An empty list and an unreadable one must stay apart, because a pass removes the reminders for
// the first and keeps them for the second. An object without a numeric `titleId` is skipped, but
// an element that is no object, like the 3, spoils the whole list. Duplicates stay.
TEST(RemindersFollowList, Reader) {
    struct Case {
        QByteArray body;
        std::optional<QList<qint64>> ids;
    };
    // Fractions are cut toward zero, so 7.9 gives 7 and -3.5 gives -3, and numbers too large for
    // 64 bits, like 1e19, stop at the maximum. 9007199254740993 is 2^53 + 1, which a double cannot
    // hold; it must come through exactly, so whole numbers may not take the way through a double.
    const Case cases[] = {
        {R"({"items":[{"titleId":5},{"titleId":"6"},{},{"titleId":7.9}]})", QList<qint64>{5, 7}},
        {R"({"items":[{"titleId":5},3]})", std::nullopt},
        {R"({"items":[]})", QList<qint64>{}},
        {R"({"items":[{"titleId":2},{"titleId":2}]})", QList<qint64>{2, 2}},
        {R"({"items":[{"titleId":-3.5},{"titleId":1e300}]})",
         QList<qint64>{-3, std::numeric_limits<qint64>::max()}},
        {R"({"items":[{"titleId":9007199254740993},{"titleId":-9007199254740993}]})",
         QList<qint64>{9007199254740993LL, -9007199254740993LL}},
        {R"({"items":[{"titleId":9223372036854775807},{"titleId":1e19}]})",
         QList<qint64>{std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()}},
        {R"({"items":[{"titleId":true},{"titleId":null},{"titleId":12}]})", QList<qint64>{12}},
        {R"({"items":{}})", std::nullopt},
        {R"({"list":[]})", std::nullopt},
        {R"([{"titleId":5}])", std::nullopt},
        {R"(not json)", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(FollowList::read(c.body), c.ids) << c.body.toStdString();
}

TEST_F(RemindersTest, APassReplacesThePendingRemindersWithThePlan) {
    const QDateTime now = time->now();
    // Three events meet three fates: the first is for a followed title but its add fails, the
    // second is for title 9, which is not on the follow list, and the third, for title 7, becomes
    // the one reminder left.
    releases({quelt::test::timed(1, 5, now.addSecs(3600)),
              quelt::test::timed(2, 9, now.addSecs(3600)),
              quelt::test::timed(3, 7, now.addSecs(7200))});
    center.requests = {{u"old"_s, u"t"_s, u"b"_s, u"releases"_s, 1, now.addDays(1)}};
    // Makes the centre refuse the first add, to show that one refusal does not end the pass.
    center.failing = {u"rel-1"_s};
    Reminders reminders(options());
    quelt::test::run(reminders.rebuild());

    ASSERT_EQ(followRequests.size(), 1);
    EXPECT_EQ(followRequests.first().request.url(), QUrl(u"https://follow.test/api/follow"_s));
    EXPECT_EQ(followRequests.first().method, "GET");
    EXPECT_EQ(followRequests.first().request.rawHeader("Cookie"), "sid=s1");
    // The request itself carries the size cap, so that the transport can stop reading a list that
    // is too long.
    EXPECT_EQ(followRequests.first()
                  .request.attribute(quelt::HttpTransport::bodyLimitAttribute)
                  .toLongLong(),
              Reminders::followListLimit);
    ASSERT_EQ(releaseRequests.size(), 1);
    // Only the titles of the follow list are asked about, in the order of the list.
    EXPECT_EQ(releaseRequests.first().body, R"({"ids":[5,7]})");
    // The old request is gone; the failed add was skipped, the next added.
    EXPECT_EQ(center.removals, 1);
    ASSERT_EQ(center.requests.size(), 1);
    const platform::NotificationRequest& added = center.requests.first();
    EXPECT_EQ(added.identifier, u"rel-3"_s);
    EXPECT_EQ(added.thread, u"releases"_s);
    EXPECT_EQ(added.titleId, 7);
    EXPECT_EQ(added.fireAt, now.addSecs(7200));
    EXPECT_FALSE(added.title.isEmpty());
    EXPECT_FALSE(added.body.isEmpty());
}

TEST_F(RemindersTest, AReminderOverdueWhileAddingFiresASecondLater) {
    const QDateTime now = time->now();
    releases(
        {quelt::test::timed(1, 5, now.addSecs(60)), quelt::test::timed(2, 7, now.addSecs(120))});
    // Adding the first takes five minutes.
    center.beforeAdd = [this] { time->setWall(time->now().addSecs(300)); };
    // The hook runs at each add, after the request's moment has been settled. The first is settled
    // at 0 s and keeps its 60 s, then the clock jumps to 300 s. The second, due at 120 s, is
    // settled only now, found overdue and moved to 301 s. Settling all moments before the first
    // add would leave the second in the past.
    Reminders reminders(options());
    quelt::test::run(reminders.rebuild());
    ASSERT_EQ(center.added.size(), 2);
    // The first keeps its moment; the second's passed while the first was
    // being added, so it fires a second after its own add.
    EXPECT_EQ(center.added.at(0).fireAt, now.addSecs(60));
    EXPECT_EQ(center.added.at(1).fireAt, now.addSecs(300 + 1));
}

// Whenever a pass cannot learn the true plan, the reminders already pending are better than none,
// so it must not touch them. The two counts tell where each case stops: 0 and 0 before the follow
// list is asked, 1 and 0 after it, 1 and 1 after the release API.
TEST_F(RemindersTest, WhatLeavesThePendingRemindersAlone) {
    const QList<platform::NotificationRequest> kept{
        {u"rel-9"_s, u"t"_s, u"b"_s, u"releases"_s, 9, time->now().addDays(1)}};
    struct Case {
        const char* name;
        std::function<void(RemindersTest&)> set;
        int followRequests;
        int releaseRequests;
    };
    const Case cases[] = {
        {"signed out",
         [](RemindersTest& t) { t.cookies.first().setDomain(u"evil"_s + Site::home().host()); }, 0,
         0},
        {"no permission",
         [](RemindersTest& t) { t.center.status = NotificationCenter::Authorization::denied; }, 0,
         0},
        {"not asked yet",
         [](RemindersTest& t) {
             t.center.status = NotificationCenter::Authorization::notDetermined;
         },
         0, 0},
        {"follow list 304", [](RemindersTest& t) { t.followAnswer = answer(304, {}); }, 1, 0},
        {"follow list 500", [](RemindersTest& t) { t.followAnswer = answer(500, {}); }, 1, 0},
        {"no items", [](RemindersTest& t) { t.followAnswer = answer(200, "{}"); }, 1, 0},
        {"follow list past its size cap",
         [](RemindersTest& t) {
             // The padding alone is as long as the cap, so the body is past it, though its JSON is
             // valid and names a title. The fake sender does not cut bodies, so the pass has to
             // check the size itself.
             t.followAnswer =
                 answer(200, R"({"items":[{"titleId":9}],"pad":")" +
                                 QByteArray(Reminders::followListLimit, 'x') + R"("})");
         },
         1, 0},
        {"offline",
         [](RemindersTest& t) {
             t.followAnswer = std::unexpected(quelt::HttpTransport::Failure::failed());
         },
         1, 0},
        {"release API fails",
         [](RemindersTest& t) { t.releaseAnswer = answer(200, R"({"ok":false})"); }, 1, 1},
    };
    // Everything a case may change is put back first, so no row inherits the state of the one
    // before. The change comes before options(), which hands the cookies over.
    for (const Case& c : cases) {
        followRequests.clear();
        releaseRequests.clear();
        center.status = NotificationCenter::Authorization::authorized;
        followAnswer = answer(200, R"({"items":[{"titleId":9}]})");
        releaseAnswer = answer(200, R"({"ok":true,"items":[]})");
        cookies.first().setDomain(Site::home().host());
        c.set(*this);
        center.requests = kept;
        center.removals = 0;
        Reminders reminders(options());
        quelt::test::run(reminders.rebuild());
        EXPECT_EQ(center.requests, kept) << c.name;
        // Equal requests alone would not show a pass that removed the reminders and added the same
        // ones again; the count of removals does.
        EXPECT_EQ(center.removals, 0) << c.name;
        EXPECT_EQ(followRequests.size(), c.followRequests) << c.name;
        // A lower bound, unlike the exact count above: the release client may ask more than once
        // before it gives up.
        EXPECT_GE(releaseRequests.size(), c.releaseRequests) << c.name;
    }
}

// The two cases in which an empty plan is certain, so the pending reminders do go: the switch is
// off, or the follow list was read and holds nothing. Neither needs the release API, and with the
// switch off not even the follow list is asked.
TEST_F(RemindersTest, SwitchedOffOrEmptyListRemovesThemAll) {
    center.requests = {{u"rel-9"_s, u"t"_s, u"b"_s, u"releases"_s, 9, time->now().addDays(1)}};
    defaults->setValue(u"reminders.enabled"_s, false);
    Reminders reminders(options());
    quelt::test::run(reminders.rebuild());
    EXPECT_TRUE(center.requests.isEmpty());
    EXPECT_TRUE(followRequests.isEmpty());
    // A follow change while switched off asks nothing.
    center.status = NotificationCenter::Authorization::notDetermined;
    reminders.followed();
    // Two seconds are longer than the pause after which a follow change would start its pass.
    time->advance(2);
    EXPECT_EQ(center.asked, 0);

    defaults->setValue(u"reminders.enabled"_s, true);
    center.status = NotificationCenter::Authorization::authorized;
    center.requests = {{u"rel-9"_s, u"t"_s, u"b"_s, u"releases"_s, 9, time->now().addDays(1)}};
    // A valid answer with no titles, unlike the "{}" of the test above, which has no `items` and
    // changes nothing.
    followAnswer = answer(200, R"({"items":[]})");
    quelt::test::run(reminders.rebuild());
    EXPECT_TRUE(center.requests.isEmpty());
    EXPECT_TRUE(releaseRequests.isEmpty());
}

// Each change starts the wait of about 1.5 seconds anew. The changes come at 0, 0.5 and 1.0 s; at
// 2.4 s nothing has been asked, although the first change is long past that wait, and at 2.6 s,
// 1.6 s after the last, the one pass has run. The minute that follows shows that the earlier
// changes left no pass behind.
TEST_F(RemindersTest, FollowChangesCloseTogetherGiveOneRebuild) {
    Reminders reminders(options());
    reminders.followed();
    time->advance(0.5);
    reminders.followed();
    time->advance(0.5);
    reminders.followed();
    time->advance(1.4);
    EXPECT_TRUE(followRequests.isEmpty());
    time->advance(0.2);
    EXPECT_EQ(followRequests.size(), 1);
    time->advance(60);
    EXPECT_EQ(followRequests.size(), 1);
}

TEST_F(RemindersTest, AFollowChangeAsksForPermissionWhenNeverAsked) {
    center.status = NotificationCenter::Authorization::notDetermined;
    Reminders reminders(options());
    reminders.followed();
    // The question is put at once, within followed(), not after the pause that delays the pass.
    EXPECT_EQ(center.asked, 1);
    time->advance(1.6);
    // A pass without permission sends nothing, so this request also shows that the granted
    // permission was in place when the pass ran.
    EXPECT_EQ(followRequests.size(), 1);
    // Once answered, nobody asks again.
    reminders.followed();
    EXPECT_EQ(center.asked, 1);
}

// The first pass comes about 4 seconds after start(): nothing at 3.9 s, one request at 4.1 s. From
// there each further 1800 seconds bring exactly one more.
TEST_F(RemindersTest, StartRunsSoonThenEveryHalfHour) {
    Reminders reminders(options());
    reminders.start();
    time->advance(3.9);
    EXPECT_TRUE(followRequests.isEmpty());
    time->advance(0.2);
    EXPECT_EQ(followRequests.size(), 1);
    time->advance(1800);
    EXPECT_EQ(followRequests.size(), 2);
    time->advance(1800);
    EXPECT_EQ(followRequests.size(), 3);
}

// The site's cookies come from the web helper, which starts with the
// program's first window and may be slow: a pass waits for them a while,
// and one that went without them runs again as soon as they come.
TEST_F(RemindersTest, APassWaitsForTheSitesCookiesAndRunsAgainWhenTheyCome) {
    struct Case {
        const char* name;
        // Before the helper tells them: nothing told yet, or no cookie of
        // the site (signed out).
        bool toldEmptyFirst;
        // Seconds after the first pass began when the cookies come.
        double comeAfter;
        int requestsBeforeThey;
    };
    // The first two rows fall on either side of cookieWait: in one the pass is still waiting and
    // simply goes on, in the other it has given up and must run again. In the third the pass
    // learns at once that there is no session, and signing in later starts a new one.
    const Case cases[] = {
        {"told while the pass waits", false, Reminders::cookieWait / 2, 0},
        {"told after the pass gave up", false, Reminders::cookieWait + 60, 0},
        {"signed in after a pass found none", true, 60, 0},
    };
    for (const Case& c : cases) {
        followRequests.clear();
        SiteCookies told;
        // Telling an empty list is not the same as telling nothing: it says that the user is
        // signed out, so the pass has nothing to wait for.
        if (c.toldEmptyFirst) told.set({});
        Reminders::Options o = options();
        o.cookies = &told;
        Reminders reminders(o);
        reminders.start();
        // The pass begins 4 seconds after start(), so the cookies come `comeAfter` seconds into
        // it.
        time->advance(4.0 + c.comeAfter);
        EXPECT_EQ(followRequests.size(), c.requestsBeforeThey) << c.name;
        told.set(cookies);
        // No time is advanced in between: the arrival of the cookies itself sets the pass going,
        // not the next half-hourly run.
        ASSERT_EQ(followRequests.size(), 1) << c.name;
        EXPECT_EQ(followRequests.first().request.rawHeader("Cookie"), "sid=s1") << c.name;
        // Other changes of the cookies start no more passes.
        QNetworkCookie other("theme", "dark");
        // The added cookie belongs to the same site and the session stays as it was, so what is
        // tested is that a mere change among the site's cookies does not count as signing in.
        other.setDomain(Site::home().host());
        told.set(cookies + QList<QNetworkCookie>{other});
        EXPECT_EQ(followRequests.size(), 1) << c.name;
    }
}

// A refusal by the system outweighs the switch, so denied is told with the switch on or off. With
// authorized or provisional permission the switch decides between on and off. Without a lasting
// answer, as with notDetermined and ephemeral, the state is off even when the switch is on.
TEST_F(RemindersTest, StatesOfThePagesPermissionOperations) {
    struct Case {
        NotificationCenter::Authorization status;
        bool enabled;
        QString state;
    };
    using A = NotificationCenter::Authorization;
    const Case cases[] = {
        {A::authorized, true, u"on"_s},   {A::provisional, true, u"on"_s},
        {A::authorized, false, u"off"_s}, {A::denied, true, u"denied"_s},
        {A::denied, false, u"denied"_s},  {A::notDetermined, true, u"off"_s},
        {A::ephemeral, true, u"off"_s},
    };
    // One object serves all the rows, so the state must be read afresh from the centre and the
    // settings at each call.
    Reminders reminders(options());
    for (const Case& c : cases) {
        center.status = c.status;
        defaults->setValue(u"reminders.enabled"_s, c.enabled);
        EXPECT_EQ(quelt::test::run(reminders.state()), c.state) << int(c.status) << c.enabled;
    }
    // A stored value that is no Bool reads as on.
    center.status = A::authorized;
    // This is the text "false", not a boolean. Only a stored boolean false switches the reminders
    // off.
    defaults->setValue(u"reminders.enabled"_s, u"false"_s);
    EXPECT_TRUE(reminders.enabled());

    center.requests = {{u"rel-1"_s, u"t"_s, u"b"_s, u"releases"_s, 1, time->now().addDays(1)}};
    // Switching off returns the new state, stores the switch and removes what is pending, without
    // waiting for the next pass.
    EXPECT_EQ(quelt::test::run(reminders.disable()), u"off"_s);
    EXPECT_FALSE(reminders.enabled());
    EXPECT_TRUE(center.requests.isEmpty());

    center.status = A::notDetermined;
    // Switching on with no answer from the user yet asks for the permission first; the "on" that
    // comes back already reflects the answer.
    EXPECT_EQ(quelt::test::run(reminders.enable()), u"on"_s);
    EXPECT_EQ(center.asked, 1);
    EXPECT_TRUE(reminders.enabled());
}

TEST_F(RemindersTest, AClickOpensTheTitleOnlyWithAnId) {
    Reminders reminders(options());
    QList<qint64> opened;
    // Set before start(), so that the handler is in place before the first click can arrive.
    reminders.onOpenTitle = [&](qint64 id) { opened.append(id); };
    reminders.start();
    center.click({u"rel-1"_s, u"t"_s, u"b"_s, u"releases"_s, std::nullopt, time->now()});
    center.click({u"rel-2"_s, u"t"_s, u"b"_s, u"releases"_s, 42, time->now()});
    // Lets the event loop deliver whatever the clicks have queued before the result is checked.
    // Without it, the missing id of the first click could not be told from a late one.
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, (QList<qint64>{42}));
}

// Compared with the program's own functions rather than with fixed texts, so a new version needs
// no change here, while an identity with numbers of its own would fail.
TEST(RemindersIdentity, TheReleaseClientNamesTheProgramsOwnVersionAndBuild) {
    const quelt::ClientIdentity identity = Reminders::serviceIdentity();
    EXPECT_EQ(identity.appVersion, vesk::shortVersion());
    EXPECT_EQ(identity.build, vesk::buildNumber());
    EXPECT_EQ(identity.platform, quelt::ClientIdentity::Platform::linux);
}
