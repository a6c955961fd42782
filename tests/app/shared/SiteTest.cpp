/*
 * Checks how the app sorts addresses into its own, apps pages and mail login pages, which opened
 * links become a page, and which page is stored as the last one and read back. Addresses are
 * written with placeholders that are filled with the configured hosts just before use, so the
 * cases don't depend on particular host names. Tests that need settings use the fixture, which
 * gives each its own file in a temporary directory.
 */
#include "site/Site.h"

#include "TestSupport.h"

#include "BuildSettings.h"
#include "base/JsonSettings.h"
#include "service/OurSites.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace vesk;

namespace {

QString mainHost() {
    return QUrl(quelt::BuildSettings::cinemaSite()).host();
}

QString otherHost() {
    // Needs a second cinema host in the configuration. With only the main one the result is empty,
    // {other} leaves an address with no host, and the rows that expect it to be ours fail.
    for (const QString& host : quelt::OurSites::cinemaHosts())
        if (host != mainHost()) return host;
    return {};
}

QString mailHost() {
    return *quelt::OurSites::mailLoginHosts().begin();
}

// Writes {main}, {other} and {mail} as the configured hosts.
QUrl at(QString text) {
    text.replace(u"{main}"_s, mainHost())
        .replace(u"{other}"_s, otherHost())
        .replace(u"{mail}"_s, mailHost());
    return QUrl(text);
}

class SiteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with the
        // settings unset.
        ASSERT_TRUE(dir.isValid());
        defaults = quelt::JsonSettings::open(dir.filePath(u"defaults.json"_s));
    }
    // Declared before the settings so that it is destroyed after them: QSettings writes unsaved
    // changes in its destructor, and the directory must still exist then.
    QTemporaryDir dir;
    std::unique_ptr<QSettings> defaults;
};

}  // namespace

TEST(Site, HomeIsTheMainHostsRoot) {
    EXPECT_EQ(Site::home(), at(u"https://{main}/"_s));
    EXPECT_TRUE(quelt::OurSites::cinemaHosts().contains(mainHost()));
    EXPECT_TRUE(Site::isOurs(Site::home()));
}

TEST(Site, AddressTests) {
    struct Case {
        QString url;
        bool ours, apps, mail;
    };
    // Our pages need https and the default port, so :443 passes and :8443 doesn't. An apps page is
    // matched by its whole first path segment in any letter case with empty segments skipped:
    // //tv/ matches, /tv-shows doesn't. Mail login is looser on the port and on what follows
    // /login, so /loginx passes, but its path is case-sensitive.
    const Case cases[] = {
        {u"https://{main}/feed"_s, true, false, false},
        {u"https://{other}/t/5?x=1#a"_s, true, false, false},
        {u"HTTPS://{main}/"_s, true, false, false},
        {u"https://{main}:443/feed"_s, true, false, false},
        {u"https://{main}:8443/feed"_s, false, false, false},
        {u"http://{main}/feed"_s, false, false, false},
        {u"https://evil{main}/"_s, false, false, false},
        {u"https://sub.{main}/"_s, false, false, false},
        {u"https:///feed"_s, false, false, false},
        {u"/feed"_s, false, false, false},
        {u"https://{main}/Mac/download"_s, true, true, false},
        {u"https://{main}/app"_s, true, true, false},
        {u"https://{main}//tv/"_s, true, true, false},
        {u"https://{main}/apps"_s, true, false, false},
        {u"https://{main}/tv-shows"_s, true, false, false},
        {u"http://{main}/mac"_s, false, false, false},
        {u"https://{mail}/login"_s, false, false, true},
        {u"https://{mail}/login/code"_s, false, false, true},
        {u"https://{mail}/loginx"_s, false, false, true},
        {u"https://{mail}:8443/login"_s, false, false, true},
        {u"https://{mail}/Login"_s, false, false, false},
        {u"https://{mail}/"_s, false, false, false},
        {u"http://{mail}/login"_s, false, false, false},
        {u"https://{main}/login"_s, true, false, false},
    };
    for (const Case& c : cases) {
        const QUrl url = at(c.url);
        EXPECT_EQ(Site::isOurs(url), c.ours) << c.url.toStdString();
        EXPECT_EQ(Site::isAppsPage(url), c.apps) << c.url.toStdString();
        EXPECT_EQ(Site::isMailLogin(url), c.mail) << c.url.toStdString();
    }
}

TEST(Site, PageForOpenedLinks) {
    struct Case {
        QString opened;
        std::optional<QString> page;
    };
    const Case cases[] = {
        {u"vesk://t/42"_s, u"https://{main}/t/42"_s},
        {u"vesk:feed"_s, u"https://{main}/feed"_s},
        {u"vesk://"_s, u"https://{main}/"_s},
        {u"vesk:"_s, u"https://{main}/"_s},
        {u"VESK://t//42/?s=1#x"_s, u"https://{main}/t/42?s=1#x"_s},
        {u"vesk://calendar:8080/"_s, u"https://{main}/calendar"_s},
        {u"vesk://mac"_s, std::nullopt},
        {u"vesk:Windows/x"_s, std::nullopt},
        {u"https://{other}/t/7?a=b#c"_s, u"https://{other}/t/7?a=b#c"_s},
        {u"https://{main}/feed"_s, u"https://{main}/feed"_s},
        {u"https://{main}/app"_s, std::nullopt},
        {u"http://{main}/feed"_s, std::nullopt},
        {u"https://example.org/feed"_s, std::nullopt},
        {u"quelt://add?url=x"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto page = Site::page(at(c.opened));
        if (c.page) {
            // Must be fatal, as the next line dereferences the optional.
            ASSERT_TRUE(page) << c.opened.toStdString();
            EXPECT_EQ(*page, at(*c.page)) << c.opened.toStdString();
        } else {
            EXPECT_FALSE(page) << c.opened.toStdString();
        }
    }
}

TEST_F(SiteTest, RemembersOnlyPagesWorthComingBackTo) {
    struct Case {
        QString shown;
        std::optional<QString> stored;  // none: the earlier value stays
    };
    // The fragment is dropped but the query is kept. Apps pages are refused in any letter case,
    // while the watch rule is case-sensitive, so /Watch/5 is stored.
    const Case cases[] = {
        {u"https://{main}/feed?x=1"_s, u"https://{main}/feed?x=1"_s},
        {u"https://{main}/t/5#ep3"_s, u"https://{main}/t/5"_s},
        {u"https://{main}/watch/5"_s, std::nullopt},
        {u"https://{main}/login"_s, std::nullopt},
        {u"https://{main}/app"_s, std::nullopt},
        {u"https://{main}/App"_s, std::nullopt},
        {u"https://{main}/Watch/5"_s, u"https://{main}/Watch/5"_s},
        {u"https://{mail}/login"_s, std::nullopt},
        {u"https://example.org/feed"_s, std::nullopt},
        {u"http://{main}/feed"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        const QString earlier = at(u"https://{main}/earlier"_s).toString();
        // Reset for each row, so that a refused page is seen to leave this value and not one
        // stored by the row before.
        defaults->setValue(u"lastPage"_s, earlier);
        Site::remember(at(c.shown), *defaults);
        EXPECT_EQ(defaults->value(u"lastPage"_s).toString(),
                  c.stored ? at(*c.stored).toString() : earlier)
            << c.shown.toStdString();
    }
    defaults->setValue(u"lastPage"_s, u"kept"_s);
    Site::remember(std::nullopt, *defaults);
    EXPECT_EQ(defaults->value(u"lastPage"_s).toString(), u"kept"_s);
}

TEST_F(SiteTest, LastPageRefusesWhatTheWindowMayNotOpen) {
    EXPECT_FALSE(Site::lastPage(*defaults));
    Site::remember(at(u"https://{other}/calendar?m=3"_s), *defaults);
    EXPECT_EQ(Site::lastPage(*defaults), at(u"https://{other}/calendar?m=3"_s));

    for (const QString& stored : {u"https://example.org/feed"_s, u"https://{main}/mac"_s,
                                  u"not an address"_s, u"http://{main}/feed"_s}) {
        QString text = stored;
        text.replace(u"{main}"_s, mainHost());
        // Written directly because remember() refuses foreign and http addresses. The text is
        // filled in without at(), which would turn it into a QUrl, since the exact string is
        // compared afterwards.
        defaults->setValue(u"lastPage"_s, text);
        EXPECT_FALSE(Site::lastPage(*defaults)) << text.toStdString();
        // A refused value is left as it is.
        EXPECT_EQ(defaults->value(u"lastPage"_s).toString(), text);
    }
    defaults->setValue(u"lastPage"_s, 42);
    EXPECT_FALSE(Site::lastPage(*defaults));
}

TEST(Site, UserAgentTailCarriesTheVersion) {
    // The version is global to the process, so it is put back at the end. The checks between are
    // non-fatal, so a failed one still reaches the restore.
    const QString saved = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(u"2.3.1"_s);
    EXPECT_EQ(Site::userAgentTail(), u"Version/26.0 Safari/605.1.15 Vesk/2.3.1"_s);
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_EQ(Site::userAgentTail(), u"Version/26.0 Safari/605.1.15 Vesk/1.0"_s);
    QCoreApplication::setApplicationVersion(saved);
}
