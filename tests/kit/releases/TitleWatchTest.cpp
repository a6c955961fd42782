/*
 * Checks a title's videos and places to watch. Entries without a usable link are dropped one by
 * one, and only a value that is not an object refuses the whole. A video's link is built from its
 * yt text, while a place brings its own url.
 */
#include "releases/TitleDetail.h"
#include "releases/TitleWatch.h"

#include "JsonText.h"
#include "TestSupport.h"

using namespace quelt;
using namespace Qt::StringLiterals;
using quelt::test::jsonOf;

TEST(TitleWatch, VideoLinkNeedsOnlyAllowedCharacters) {
    const auto link = TitleWatch::Video{u"a-_9Zq"_s, {}, {}}.link();
    ASSERT_TRUE(link);
    EXPECT_EQ(link->scheme(), u"https"_s);
    EXPECT_EQ(link->path(), u"/watch"_s);
    EXPECT_EQ(link->query(), u"v=a-_9Zq"_s);
    // Length is not checked here: 30 allowed characters still make a link, although YouTubeID
    // accepts exactly eleven.
    EXPECT_TRUE((TitleWatch::Video{QString(30, u'x'), {}, {}}.link()));
    // Characters such as & must be refused because the text goes straight into the query: "ab&v=x"
    // would add a second v parameter.
    for (const QString& yt : {u""_s, u"ab cd"_s, u"ab.cd"_s, u"abЖcd"_s, u"abc\r\n"_s, u"ab&v=x"_s})
        EXPECT_FALSE((TitleWatch::Video{yt, {}, {}}.link())) << yt.toStdString();
}

TEST(TitleWatch, KeepsOnlyVideosWithAWatchPage) {
    const auto watch = TitleWatch::decode(jsonOf(R"({"videos":[
        {"name":"no id"},{"yt":"a b"},{"yt":"good_id","kind":"Trailer"},{"yt":"good_id","kind":"opening"}]})"));
    ASSERT_TRUE(watch);
    ASSERT_EQ(watch->videos.size(), 2);  // duplicates stay
    EXPECT_EQ(watch->videos[0],
              (TitleWatch::Video{u"good_id"_s, TitleWatch::Video::Kind::other, QString()}));
    EXPECT_EQ(watch->videos[1].kind, TitleWatch::Video::Kind::opening);
}

TEST(TitleWatch, PlacesNeedAWebLink) {
    // A wrong type under "videos" gives an empty list and does not stop the places from being
    // read.
    const auto watch = TitleWatch::decode(jsonOf(R"({"videos":5,"places":[
        {"name":"A"},{"url":"ftp://x.test"},{"url":"https://a.test/x","kind":"shop"},
        {"url":"http://b.test","kind":"store","name":"B"}]})"));
    ASSERT_TRUE(watch);
    EXPECT_TRUE(watch->videos.isEmpty());
    ASSERT_EQ(watch->places.size(), 2);
    // "shop" is no known kind, and places fall back to watch, whereas videos fall back to other.
    EXPECT_EQ(watch->places[0].kind, TitleWatch::Place::Kind::watch);
    EXPECT_EQ(watch->places[0].name, QString());
    EXPECT_EQ(watch->places[0].id(), u"https://a.test/x"_s);
    EXPECT_EQ(watch->places[1].kind, TitleWatch::Place::Kind::store);
    EXPECT_FALSE(watch->isEmpty());

    // Decoding a single place reports why it was refused; the list above drops such an entry
    // without failing.
    const auto refused = TitleWatch::Place::decode(jsonOf(R"({"url":"mailto:a@b.test"})"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), u"place.url: не ссылка"_s);
    EXPECT_FALSE(TitleWatch::Place::decode(jsonOf(R"({"url":5})")));
}

TEST(TitleWatch, AnEmptyObjectIsEmptyAndOnlyANonObjectFails) {
    const auto watch = TitleWatch::decode(jsonOf("{}"));
    ASSERT_TRUE(watch);
    EXPECT_TRUE(watch->isEmpty());
    EXPECT_FALSE(TitleWatch::decode(jsonOf("[]")));
}

TEST(TitleWatch, WrittenAndReadBackIsEqual) {
    const TitleWatch watch{{{u"abcdefghijk"_s, TitleWatch::Video::Kind::teaser, u"Тизер"_s}},
                           {{u"Кино"_s, *TitleDetail::webLink(u"https://k.test/a?x=%20#f"_s),
                             TitleWatch::Place::Kind::official}}};
    const auto back = TitleWatch::decode(
        QJsonDocument::fromJson(QJsonDocument(watch.encode()).toJson()).object());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, watch);
}
