/*
 * Runs the sign-out against a local HTTP server and checks what it sends and that the wipe
 * callback runs exactly once, whether the server fails, answers at great length, stalls or is not
 * asked at all. Each of those tests hands CinemaSignOut::run a cookie list, a lambda counting
 * wipes and options holding the local address, then reads back the recorded requests. Which
 * cookies may be sent is checked apart, on a plain list. The last test covers the profile folder,
 * where a marker file decides whether stored site data is removed.
 */
#include "cinema/CinemaProfile.h"
#include "remote/CinemaSignOut.h"
#include "site/Site.h"
#include "site/SiteCookies.h"

#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "LocalHttpServer.h"

using namespace Qt::StringLiterals;
using namespace vesk;

namespace {

// The value follows from the name, "sid" giving "v-sid", so an expected Cookie header can be
// worked out from the names alone.
QNetworkCookie cookie(const QByteArray& name, const QString& domain) {
    QNetworkCookie c(name, "v-" + name);
    c.setDomain(domain);
    return c;
}

}  // namespace

TEST(CinemaSignOut, CookieSelection) {
    const QString host = Site::home().host();
    // Only the host itself and the host behind a single dot are accepted. A longer name that
    // merely ends in the host is refused, and so is the host in capitals: the comparison is
    // case-sensitive.
    const QList<QNetworkCookie> all{
        cookie("exact", host),
        cookie("dotted", u'.' + host),
        cookie("lookalike", u"evil"_s + host),
        cookie("dotlookalike", u".evil"_s + host),
        cookie("parent", u".example.net"_s),
        cookie("sub", u"a."_s + host),
        cookie("upper", host.toUpper()),
    };
    QList<QByteArray> names;
    for (const QNetworkCookie& c : SiteCookies::forHost(all, host)) names.append(c.name());
    EXPECT_EQ(names, (QList<QByteArray>{"exact", "dotted"}));
    EXPECT_EQ(SiteCookies::header(SiteCookies::forHost(all, host)),
              "exact=v-exact; dotted=v-dotted");
    // Without a host nothing may match, or cookies of unrelated sites could be sent.
    EXPECT_TRUE(SiteCookies::forHost(all, QString()).isEmpty());
}

TEST(CinemaSignOut, PostsWithTheSitesCookiesThenWipes) {
    // A 500 answer shows that the wipe does not depend on the server accepting the sign-out.
    quelt::test::LocalHttpServer server(
        [](const auto&) { return quelt::test::LocalHttpServer::Reply{500}; });
    int wiped = 0;
    const QString host = Site::home().host();
    quelt::test::run(CinemaSignOut::run({cookie("sid", host), cookie("other", u"other.example"_s)},
                                        [&] { ++wiped; }, {server.url(u"/api/auth/logout"_s)}));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().method, "POST");
    EXPECT_EQ(server.requests().first().target, "/api/auth/logout");
    EXPECT_EQ(server.requests().first().headers.value("cookie"), "sid=v-sid");
    EXPECT_EQ(wiped, 1);
    // The run above was pointed at the local server, so the address used by default needs its own
    // check.
    EXPECT_EQ(CinemaSignOut::endpoint(), Site::home().resolved(QUrl(u"/api/auth/logout"_s)));
}

TEST(CinemaSignOut, ALongAnswerIsNotReadWhole) {
    const QByteArray huge(8 << 20, 'x');
    quelt::test::LocalHttpServer server([&](const auto&) {
        return quelt::test::LocalHttpServer::Reply{200, {}, huge};
    });
    // Stays empty unless a request succeeds, so a failed transfer cannot pass as a short answer.
    std::optional<qsizetype> read;
    CinemaSignOut::Options options{server.url(u"/api/auth/logout"_s)};
    const quelt::HttpTransport::Send live = quelt::HttpTransport::live();
    // Wraps the live transport to note the body size and passes the result on unchanged. The
    // coroutine reaches its captures through the lambda object, which therefore has to outlive the
    // task.
    options.send = [live, &read](
                       quelt::HttpTransport::Request request,
                       quelt::CancelToken cancel) -> QCoro::Task<quelt::HttpTransport::Result> {
        quelt::HttpTransport::Result result = co_await live(std::move(request), cancel);
        if (result) read = result->body.size();
        co_return result;
    };
    int wiped = 0;
    quelt::test::run(CinemaSignOut::run(
        {cookie("sid", Site::home().host())}, [&] { ++wiped; }, options));
    EXPECT_EQ(wiped, 1);
    ASSERT_TRUE(read.has_value());
    // One byte past the limit is still accepted. The check has meaning only while answerLimit
    // stays well below the 8 MiB (8,388,608 bytes) served.
    EXPECT_LE(*read, CinemaSignOut::answerLimit + 1);
}

TEST(CinemaSignOut, NoCookieNoRequestButStillWipes) {
    quelt::test::LocalHttpServer server(
        [](const auto&) { return quelt::test::LocalHttpServer::Reply{200}; });
    int wiped = 0;
    quelt::test::run(CinemaSignOut::run({cookie("x", u"other.example"_s)}, [&] { ++wiped; },
                                        {server.url(u"/"_s)}));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(wiped, 1);
}

TEST(CinemaSignOut, AServerThatNeverAnswersIsGivenUpOnTime) {
    quelt::test::LocalHttpServer server([](const auto&) {
        quelt::test::LocalHttpServer::Reply reply;
        reply.stall = true;
        return reply;
    });
    int wiped = 0;
    QElapsedTimer clock;
    clock.start();
    CinemaSignOut::Options options{server.url(u"/api/auth/logout"_s)};
    options.timeoutMs = 300;
    quelt::test::run(CinemaSignOut::run(
        {cookie("sid", u'.' + Site::home().host())}, [&] { ++wiped; }, options));
    EXPECT_EQ(wiped, 1);
    EXPECT_EQ(server.requests().size(), 1);
    // Far above the 300 ms timeout, so that a busy machine does not fail the test.
    EXPECT_LT(clock.elapsed(), 10'000);
}

TEST(CinemaSignOut, AWipedProfileLosesItsSiteDataBeforeTheEngineOpensIt) {
    QTemporaryDir dir;
    const QDir root(dir.path());
    for (const QString& folder :
         {u"storage/Local Storage/leveldb"_s, u"storage/IndexedDB/x"_s,
          u"storage/Session Storage"_s, u"storage/Service Worker"_s, u"cache"_s})
        root.mkpath(folder);
    // Opening for writing creates the file. It makes the folder non-empty, so the purge has to
    // remove it with its contents.
    QFile(root.filePath(u"storage/Local Storage/leveldb/000.log"_s)).open(QIODevice::WriteOnly);

    // Nothing happens without the marker.
    CinemaProfile::purgeIfMarked(dir.path());
    EXPECT_TRUE(root.exists(u"storage/Local Storage/leveldb/000.log"_s));

    // An empty file is enough: the marker counts by existing, not by what it holds.
    QFile(root.filePath(QLatin1StringView(CinemaProfile::purgeMarker))).open(QIODevice::WriteOnly);
    CinemaProfile::purgeIfMarked(dir.path());
    // The marker is on the list too: if it stayed, the next call would purge again.
    for (const QString& gone :
         {u"storage/Local Storage"_s, u"storage/IndexedDB"_s, u"storage/Session Storage"_s,
          u"storage/Service Worker"_s, QString::fromLatin1(CinemaProfile::purgeMarker)})
        EXPECT_FALSE(root.exists(gone)) << gone.toStdString();
    EXPECT_TRUE(root.exists(u"cache"_s));
}
