/*
 * Feeds texts to the URL routing and checks three decisions: what an opened URL stands for,
 * whether one launch may hand a text to another, and which command-line arguments are URLs. The
 * first two run over tables, one row per text. The decisions are separate: a magnet link may be
 * handed on, yet it routes to nothing.
 */
#include "shell/UrlRouting.h"

#include "TestSupport.h"

#include "site/Site.h"

using namespace vesk;
using namespace Qt::StringLiterals;
using Kind = UrlRouting::Route::Kind;

namespace {

TEST(UrlRouting, WhatAnOpenedUrlStandsFor) {
    const QString home = Site::home().toString();
    struct Row {
        QString text;
        Kind kind;
        QString pagePath;
    };
    const Row rows[] = {
        {u"quelt://add?url=https://a.test/sub/1"_s, Kind::setup, {}},
        {u"QUELT://add?url=https://a.test/sub/1"_s, Kind::setup, {}},
        {u"Quelt:anything"_s, Kind::setup, {}},
        {u"vesk://t/42"_s, Kind::page, u"/t/42"_s},
        {home + u"feed"_s, Kind::page, u"/feed"_s},
        {u"https://example.org/feed"_s, Kind::none, {}},
        {u"magnet:?xt=urn:btih:abc"_s, Kind::none, {}},
        {u"queltx://add"_s, Kind::none, {}},
        {u""_s, Kind::none, {}},
    };
    for (const Row& r : rows) {
        const UrlRouting::Route route = UrlRouting::route(r.text);
        EXPECT_EQ(route.kind, r.kind) << r.text.toStdString();
        if (r.kind == Kind::setup) {
            EXPECT_EQ(route.link, r.text);  // the text as it came
        }
        if (r.kind == Kind::page) {
            EXPECT_EQ(route.page.path(), r.pagePath) << r.text.toStdString();
        }
    }
}

TEST(UrlRouting, WhatAnotherLaunchMayHandOn) {
    struct Row {
        QString text;
        bool ok;
    };
    const Row rows[] = {
        {u"quelt://add?url=https://a.test/sub/1"_s, true},
        {u"vesk://t/42"_s, true},
        {u"magnet:?xt=urn:btih:abc"_s, true},
        {u"HTTPS://a.test/"_s, true},
        {u"http://a.test/"_s, false},
        {u"file:///etc/passwd"_s, false},
        {u"javascript:alert(1)"_s, false},
        {u"--connect"_s, false},
        {u"vesk://t/1\n"_s, false},
        {u"vesk://"_s + QString(UrlRouting::maxLength - 7, u'a'), true},
        {u"vesk://"_s + QString(UrlRouting::maxLength - 6, u'a'), false},
        {u""_s, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(UrlRouting::acceptable(r.text), r.ok) << r.text.left(40).toStdString();

    QStringList many;
    for (int i = 0; i < 20; ++i) many.append(u"vesk://t/%1"_s.arg(i));
    // Put second, so that kept[1] shows the refused text was dropped and the next URL moved up
    // into its place.
    many.insert(1, u"--connect"_s);
    const QStringList kept = UrlRouting::acceptable(many);
    EXPECT_EQ(kept.size(), UrlRouting::maxCount);
    EXPECT_EQ(kept.first(), u"vesk://t/0"_s);
    EXPECT_EQ(kept[1], u"vesk://t/1"_s);
}

TEST(UrlRouting, UrlsOfACommandLine) {
    EXPECT_EQ(UrlRouting::urlsOf({u"vesk"_s, u"--updated"_s, u"vesk://t/1"_s, u"--connect"_s,
                                  u"quelt://add?url=x"_s}),
              (QStringList{u"vesk://t/1"_s, u"quelt://add?url=x"_s}));
    EXPECT_TRUE(UrlRouting::urlsOf({u"vesk"_s}).isEmpty());
}

}  // namespace
