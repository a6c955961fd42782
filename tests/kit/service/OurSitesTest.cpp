/*
 * Checks the host tables and the host tests built on them. The expected hosts come from
 * BuildSettings, so the checks follow whatever hosts the build is configured with, while the table
 * sizes are fixed here. Two matching rules are kept apart: isOurs accepts a domain and its
 * subdomains, isCinema only the exact host, both without regard to case. The last test pins the
 * JavaScript condition that is generated from the cinema hosts.
 */
#include "service/OurSites.h"

#include "BuildSettings.h"
#include "TestSupport.h"

#include <QRegularExpression>

using namespace quelt;
using namespace Qt::StringLiterals;

namespace {

// Mail login hosts are expected among the clipboard hosts too, so the list may hold duplicates;
// the loops over it only check each entry and do not mind.
QStringList allHosts() {
    return BuildSettings::domains() + BuildSettings::clipboardHosts() +
           BuildSettings::cinemaHosts() + BuildSettings::mailLoginHosts() +
           QStringList{BuildSettings::directHost()};
}

}  // namespace

TEST(OurSites, TablesHaveTheirShapeAndEveryHostIsOurs) {
    EXPECT_EQ(OurSites::domains(), BuildSettings::domains());
    // The sizes are part of the contract: adding or removing a host in the build settings means
    // changing these numbers as well.
    EXPECT_EQ(OurSites::domains().size(), 4);
    EXPECT_EQ(OurSites::clipboardHosts().size(), 4);
    EXPECT_EQ(OurSites::cinemaHosts().size(), 2);
    EXPECT_EQ(OurSites::mailLoginHosts().size(), 2);
    // Mail login hosts must be a subset of the clipboard hosts.
    for (const QString& host : OurSites::mailLoginHosts())
        EXPECT_TRUE(OurSites::clipboardHosts().contains(host)) << qPrintable(host);
    for (const QString& host : allHosts()) EXPECT_TRUE(OurSites::isOurs(host)) << qPrintable(host);
}

TEST(OurSites, BuildHostsAreSafeToPasteIntoScripts) {
    // The cinema expression quotes hosts verbatim, so a build setting must
    // never carry a quote, a space or an upper-case letter.
    static const QRegularExpression plainHost(
        QRegularExpression::anchoredPattern(u"[a-z0-9.-]+"_s));
    // The pattern is anchored, so one bad character anywhere fails the host; unanchored, a host
    // with a quote in it would still match on its clean part. The plus sign also rejects an empty
    // host.
    for (const QString& host : allHosts())
        EXPECT_TRUE(plainHost.match(host).hasMatch()) << qPrintable(host);
}

TEST(OurSites, IsOursTakesDomainsAndSubdomainsInAnyCase) {
    for (const QString& domain : OurSites::domains()) {
        EXPECT_TRUE(OurSites::isOurs(domain)) << qPrintable(domain);
        EXPECT_TRUE(OurSites::isOurs(domain.toUpper())) << qPrintable(domain);
        EXPECT_TRUE(OurSites::isOurs(u"a.b.c."_s + domain)) << qPrintable(domain);
        EXPECT_TRUE(OurSites::isOurs(u"API."_s + domain.toUpper())) << qPrintable(domain);

        EXPECT_FALSE(OurSites::isOurs(u"evil"_s + domain))
            << qPrintable(domain);  // look-alike, no dot before
        EXPECT_FALSE(OurSites::isOurs(u"x-"_s + domain)) << qPrintable(domain);
        EXPECT_FALSE(OurSites::isOurs(domain + u"."_s)) << qPrintable(domain);  // trailing dot
        EXPECT_FALSE(OurSites::isOurs(domain + u".test"_s))
            << qPrintable(domain);  // ours as a prefix only
        EXPECT_FALSE(OurSites::isOurs(u" "_s + domain)) << qPrintable(domain);  // no trimming
        // Replaces the first letter with a dot, so site.test becomes .ite.test: as long as the
        // domain and with a dot in front, but not a subdomain of it.
        EXPECT_FALSE(OurSites::isOurs(u"."_s + domain.mid(1))) << qPrintable(domain);
    }
    // Neither an empty host nor a lone dot may slip through the suffix comparison.
    EXPECT_FALSE(OurSites::isOurs(u""_s));
    EXPECT_FALSE(OurSites::isOurs(u"."_s));
    EXPECT_FALSE(OurSites::isOurs(u"provider.test"_s));
}

TEST(OurSites, IsCinemaIsExactHostOnly) {
    // A missing host is a valid argument and simply means no.
    EXPECT_FALSE(OurSites::isCinema(std::nullopt));
    EXPECT_FALSE(OurSites::isCinema(u""_s));
    for (const QString& host : BuildSettings::cinemaHosts()) {
        EXPECT_TRUE(OurSites::isCinema(host)) << qPrintable(host);
        EXPECT_TRUE(OurSites::isCinema(host.toUpper())) << qPrintable(host);
        // Here a subdomain is refused, unlike in isOurs.
        EXPECT_FALSE(OurSites::isCinema(u"www."_s + host)) << qPrintable(host);
        EXPECT_FALSE(OurSites::isCinema(host + u"."_s)) << qPrintable(host);
    }
    for (const QString& host : BuildSettings::mailLoginHosts())
        EXPECT_FALSE(OurSites::isCinema(host)) << qPrintable(host);
    EXPECT_FALSE(OurSites::isCinema(u"cinema.test"_s));
}

TEST(OurSites, CinemaHostJSListsSortedQuotedHosts) {
    // A sorted copy, because the generated expression must not depend on the order in the build
    // settings.
    QStringList hosts = BuildSettings::cinemaHosts();
    std::sort(hosts.begin(), hosts.end());
    // Must stop the test on a mismatch, since both entries are indexed next.
    ASSERT_EQ(hosts.size(), 2);
    const QString expected =
        u"['"_s + hosts[0] + u"','"_s + hosts[1] + u"'].indexOf(location.hostname)>=0"_s;
    EXPECT_EQ(OurSites::cinemaHostJS(), expected);
    // List comparison minds the order, so the literal check runs only when the build names exactly
    // these two hosts in this order. With other settings the computed expectation above does the
    // work alone.
    if (BuildSettings::cinemaHosts() ==
        QStringList{u"kino.quelt.example.net"_s, u"vesk.example.net"_s}) {
        EXPECT_EQ(OurSites::cinemaHostJS(),
                  u"['kino.quelt.example.net','vesk.example.net'].indexOf(location.hostname)>=0"_s);
    }
}
