/*
 * Checks the rules that sort addresses and load errors, as plain functions without a browser. One
 * address can get different answers depending on whether it is a main frame, a subframe, a new
 * window or a download, so each has its own table. The last tests cover what follows a failed
 * load: whether it counts, and which address the error page takes.
 */
#include "cinema/NavigationPolicy.h"
#include "site/Site.h"

#include "TestSupport.h"

#include "BuildSettings.h"
#include "service/OurSites.h"

using namespace Qt::StringLiterals;
using namespace vesk;
using namespace vesk::NavigationPolicy;

namespace {

// Fills in the hosts from the build settings, so the tables hold for whichever site is configured.
// The text is taken by value because replace changes it in place, and the set of mail hosts must
// not be empty, as its first entry is read.
QUrl at(QString text) {
    text.replace(u"{main}"_s, QUrl(quelt::BuildSettings::cinemaSite()).host())
        .replace(u"{mail}"_s, *quelt::OurSites::mailLoginHosts().begin());
    return QUrl(text);
}

}  // namespace

TEST(NavigationPolicy, NavigationActions) {
    struct Case {
        QString url;
        bool mainFrame;
        Decision decision;
    };
    // In the main frame the site's https pages stay, but its /mac page and its plain http address
    // go to the system, as foreign pages do. In a subframe both /mac and a foreign https page load
    // in place. openOutside is no leave to open by itself: file: gets it here, while
    // mayOpenOutside refuses that scheme.
    const Case cases[] = {
        {u""_s, true, Decision::cancel},
        {u"about:blank"_s, true, Decision::allow},
        {u"blob:https://{main}/1"_s, true, Decision::allow},
        {u"data:text/html,x"_s, true, Decision::allow},
        {u"magnet:?xt=urn:btih:abc"_s, true, Decision::openOutside},
        {u"mailto:help@example.org"_s, false, Decision::openOutside},
        {u"file:///etc/passwd"_s, true, Decision::openOutside},
        {u"https://{main}/feed"_s, true, Decision::allow},
        {u"https://{main}/mac"_s, true, Decision::openWithSystem},
        {u"https://{mail}/login"_s, true, Decision::allow},
        {u"https://example.org/"_s, true, Decision::openWithSystem},
        {u"http://{main}/feed"_s, true, Decision::openWithSystem},
        {u"https://example.org/embed"_s, false, Decision::allow},
        {u"https://{main}/mac"_s, false, Decision::allow},
    };
    for (const Case& c : cases)
        EXPECT_EQ(forAction(at(c.url), c.mainFrame), c.decision)
            << c.url.toStdString() << " main " << c.mainFrame;
}

TEST(NavigationPolicy, NewWindowsNeverOpenAWindow) {
    struct Case {
        QString url;
        WindowDecision decision;
    };
    // The mail login page may load in the main frame, but as a new window it goes to the system;
    // just site pages load inside.
    const Case cases[] = {
        {u""_s, WindowDecision::nothing},
        {u"https://{main}/t/1"_s, WindowDecision::loadInside},
        {u"https://{main}/android"_s, WindowDecision::openWithSystem},
        {u"https://{mail}/login"_s, WindowDecision::openWithSystem},
        {u"http://example.org/"_s, WindowDecision::openWithSystem},
        {u"magnet:?xt=1"_s, WindowDecision::openOutside},
    };
    for (const Case& c : cases)
        EXPECT_EQ(forNewWindow(at(c.url)), c.decision) << c.url.toStdString();
}

TEST(NavigationPolicy, OnlyKnownSchemesGoToAnotherApplication) {
    // QUrl lower-cases the scheme while parsing, so "MAGNET:" matches as well.
    for (const QString& url : {u"magnet:?xt=1"_s, u"MAGNET:?xt=1"_s, u"mailto:a@b.c"_s})
        EXPECT_TRUE(mayOpenOutside(QUrl(url))) << url.toStdString();
    for (const QString& url : {u"file:///tmp/x"_s, u"javascript:alert(1)"_s, u"smb://host/share"_s,
                               u"x-unknown:1"_s, u"ssh://host"_s, u""_s})
        EXPECT_FALSE(mayOpenOutside(QUrl(url))) << url.toStdString();
}

TEST(NavigationPolicy, DownloadsAreTheSitesOwnFiles) {
    // A blob address is judged by the origin inside it, so "blob:null" fails, while data: names no
    // host and passes. Hosts are compared whole, which keeps out "{main}.evil.test". Port 443 is
    // the https default and equals no port; 8443 is another origin.
    const struct {
        QString url;
        bool ours;
    } cases[] = {
        {u"https://{main}/file"_s, true},
        {u"https://{main}:443/t/1/film.torrent"_s, true},
        {u"blob:https://{main}/4f1c-9a"_s, true},
        {u"data:application/x-bittorrent;base64,ZDg="_s, true},
        {u"https://ads.test/file"_s, false},
        {u"blob:https://ads.test/4f1c-9a"_s, false},
        {u"blob:null/4f1c-9a"_s, false},
        {u"http://{main}/file"_s, false},
        {u"https://{main}:8443/file"_s, false},
        {u"https://{main}.evil.test/file"_s, false},
        {u"filesystem:https://{main}/temporary/x"_s, false},
        {u"file:///etc/passwd"_s, false},
        {u""_s, false},
    };
    for (const auto& c : cases) EXPECT_EQ(isSiteFile(at(c.url)), c.ours) << c.url.toStdString();
}

TEST(NavigationPolicy, FailureGroups) {
    struct Case {
        ErrorDomain domain;
        int code;
        Failure failure;
    };
    // The domain alone does not decide: in http, statuses such as 404 and 500 are ignored, but the
    // negative code -324 counts as a failure. An aborted load is ignored in both domains tried.
    const Case cases[] = {
        {ErrorDomain::connection, abortedCode, Failure::ignored},
        {ErrorDomain::internal, abortedCode, Failure::ignored},
        {ErrorDomain::none, 0, Failure::ignored},
        {ErrorDomain::http, 500, Failure::ignored},
        {ErrorDomain::http, 404, Failure::ignored},
        {ErrorDomain::http, -324, Failure::other},
        {ErrorDomain::connection, internetDisconnectedCode, Failure::offline},
        {ErrorDomain::connection, networkChangedCode, Failure::offline},
        {ErrorDomain::connection, timedOutCode, Failure::other},
        {ErrorDomain::connection, -102, Failure::other},
        {ErrorDomain::dns, -105, Failure::other},
        {ErrorDomain::certificate, -202, Failure::other},
    };
    for (const Case& c : cases) EXPECT_EQ(classify(c.domain, c.code), c.failure) << c.code;
}

TEST(NavigationPolicy, TheErrorPageStandsInForTheBestKnownPage) {
    const QUrl feed = at(u"https://{main}/feed"_s);
    const QUrl title = at(u"https://{main}/t/1"_s);
    const QUrl other = QUrl(u"https://example.org/"_s);
    // The first address wins if it belongs to the site, then the optional second, then the third.
    // With example.org, no second and a data: address, none is left and the site's home is used.
    EXPECT_EQ(standIn(feed, title, other), feed);
    EXPECT_EQ(standIn(other, title, feed), title);
    EXPECT_EQ(standIn(other, std::nullopt, feed), feed);
    EXPECT_EQ(standIn(other, std::nullopt, QUrl(u"data:text/html,x"_s)), Site::home());
}
