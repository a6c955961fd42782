// The cinema site's cookies across the two programs: kept in the helper's
// store from the sign-in, sent with the sign-out with no window open, and
// given to the reminders' pass even when the helper tells them late.
#include "HelperRig.h"

#include "reminders/Reminders.h"
#include "remote/RemoteCinema.h"
#include "remote/WebHelper.h"
#include "site/Site.h"
#include "site/SiteCookies.h"

#include "FakeNotificationCenter.h"
#include "LocalHttpServer.h"
#include "TestSupport.h"
#include "base/JsonSettings.h"
#include "base/VirtualTime.h"
#include "service/ClientIdentity.h"
#include "service/TwoRoads.h"

#include <QNetworkCookie>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <optional>

using namespace vesk;
using namespace vesk::test;
using namespace quelt::test;
using namespace Qt::StringLiterals;

namespace vesk::test::webhelper {

namespace {

// The site's page of a signed-in user: it sets the session's cookie.
CinemaSite::Reply signedInPage() {
    CinemaSite::Reply reply{"<!doctype html><title>Лента</title><p>feed</p>"};
    reply.headers.append(
        qMakePair(QByteArray("Set-Cookie"),
                  QByteArray("sid=s3cret; Max-Age=86400; Path=/; Secure; HttpOnly; SameSite=Lax")));
    return reply;
}

QList<QNetworkCookie> ofTheSite(const SiteCookies& told) {
    return SiteCookies::forHost(told.cookies(), Site::home().host());
}

// The user signs in in the cinema window, then quits the program (its
// helper ends with it): the site's cookie stays in the helper's store.
void signIn(HelperRig& rig) {
    rig.site.pages["/"] = [](const QByteArray&, const QByteArray&) { return signedInPage(); };
    SiteCookies told;
    WebHelper& helper = rig.startProgram(told);
    RemoteCinema cinema(helper, Site::home());
    cinema.show();
    ASSERT_TRUE(waitFor([&] { return !ofTheSite(told).isEmpty(); })) << "no cookie told";
    rig.endProgram();
    // The next page of the site sets nothing.
    rig.site.pages["/"] = [](const QByteArray&, const QByteArray&) {
        return CinemaSite::Reply{"<!doctype html><title>Лента</title><p>feed</p>"};
    };
}

}  // namespace

// Forgetting the service's setup signs out of the cinema even with no window
// open: a helper started for it tells the cookies its store kept from the
// sign-in, the site gets its sign-out with them, and the helper wipes them.
TEST(WebHelperSignOut, WithNoWindowOpenTheSiteGetsItWithTheKeptCookies) {
    HelperRig rig;
    signIn(rig);
    if (HasFatalFailure()) return;

    quelt::test::LocalHttpServer site(
        [](const auto&) { return quelt::test::LocalHttpServer::Reply{204}; });
    SiteCookies told;  // the program started again: it knows no cookie yet
    WebHelper& helper = rig.startProgram(told);
    ASSERT_FALSE(helper.isRunning());
    quelt::test::run(helper.signOut({site.url(u"/api/auth/logout"_s)}));

    ASSERT_EQ(site.requests().size(), 1);
    EXPECT_EQ(site.requests().first().method, "POST");
    EXPECT_EQ(site.requests().first().target, "/api/auth/logout");
    EXPECT_EQ(site.requests().first().headers.value("cookie"), "sid=s3cret");
    // The helper wiped them, and ends by itself: it has no window.
    EXPECT_TRUE(told.isKnown());
    EXPECT_TRUE(ofTheSite(told).isEmpty());
    EXPECT_TRUE(waitFor([&] { return !helper.isRunning(); }));

    // The next run of the helper has none either: the cinema page loads
    // without them.
    SiteCookies later;
    WebHelper& next = rig.startProgram(later);
    RemoteCinema cinema(next, Site::home());
    cinema.show();
    ASSERT_TRUE(waitFor([&] { return rig.site.seen.size() >= 2; }));
    EXPECT_TRUE(later.isKnown());
    EXPECT_TRUE(ofTheSite(later).isEmpty());
    EXPECT_EQ(rig.site.cookies.last(), QByteArray());
}

// The reminders' first pass comes 4 s after the start; the helper, started
// with the first window, may tell the site's cookies only later. The pass
// that went without them runs again as soon as they come.
TEST(WebHelperReminders, ASlowHelperStillGetsAPassWithTheCookies) {
    HelperRig rig;
    signIn(rig);
    if (HasFatalFailure()) return;

    quelt::test::LocalHttpServer site([](const auto&) {
        return quelt::test::LocalHttpServer::Reply{200, {}, R"({"items":[{"titleId":5}]})"};
    });
    QTemporaryDir dir;
    const std::unique_ptr<QSettings> defaults =
        quelt::JsonSettings::open(dir.filePath(u"d.json"_s));
    const auto time = std::make_shared<quelt::VirtualTime>();
    platform::FakeNotificationCenter center;
    center.status = platform::NotificationCenter::Authorization::authorized;
    SiteCookies told;
    Reminders::Options options;
    options.center = &center;
    options.defaults = defaults.get();
    options.cookies = &told;
    options.followList = site.url(u"/api/follow"_s);
    options.client = quelt::ReleaseClient(
        quelt::ClientIdentity(u"1.0"_s, u"1"_s, u"0123456789abcdef0123456789abcdef"_s,
                              quelt::ClientIdentity::Platform::linux),
        site.url(u"/releases/"_s), [] { return std::optional<QString>(); }, std::nullopt, 0.0,
        quelt::TwoRoads::shared(),
        [](quelt::HttpTransport::Request, int,
           quelt::CancelToken) -> QCoro::Task<quelt::HttpTransport::Result> {
            co_return quelt::HttpTransport::Answer{R"({"ok":true,"items":[]})", 200, {}};
        },
        time, time);
    options.clock = time;
    options.sleeper = time;
    Reminders reminders(options);
    reminders.start();
    // The first pass, and all its wait, before the helper says anything.
    time->advance(4.0 + Reminders::cookieWait + 1);
    EXPECT_TRUE(site.requests().isEmpty());

    WebHelper& helper = rig.startProgram(told);
    RemoteCinema cinema(helper, Site::home());
    cinema.show();
    ASSERT_TRUE(waitFor([&] { return !site.requests().isEmpty(); }));
    EXPECT_EQ(site.requests().first().target, "/api/follow");
    EXPECT_EQ(site.requests().first().headers.value("cookie"), "sid=s3cret");
}

}  // namespace vesk::test::webhelper
