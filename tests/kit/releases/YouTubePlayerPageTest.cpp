/*
 * Tests the text handed to the embedded player's page and the messages that come back from it. The
 * html and loadScript functions place outside values inside JavaScript strings, so they return
 * nothing when an id, origin or player address is not of the strict plain form, whereas an odd
 * language merely falls back to English. In the other direction, event turns a loosely typed
 * message into a typed event or into nothing. The name qx ties both sides together, as the script
 * object and as the message handler.
 */
#include "releases/YouTubePlayerPage.h"

#include "TestSupport.h"

#include <QJsonObject>
#include <QVariantMap>

#include <limits>

using namespace quelt;
using namespace Qt::StringLiterals;
namespace Page = quelt::YouTubePlayerPage;

namespace {

const QString id = u"dQw4w9WgXcQ"_s;
const QUrl origin(u"https://app.quelt.example"_s);

}  // namespace

TEST(YouTubePlayerPage, PageFillsItsPlaceholders) {
    // Scheme and host are lowered and the single trailing slash is dropped, so the page gets the
    // origin in one spelling. The language is lowered as well.
    const auto page = Page::html(id, QUrl(u"HTTPS://App.Quelt.Example/"_s), u"RU"_s);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->contains(u"var ORIGIN = 'https://app.quelt.example';"_s));
    EXPECT_TRUE(page->contains(u"var HL = 'ru';"_s));
    EXPECT_TRUE(page->contains(u"var FIRST = 'dQw4w9WgXcQ';"_s));
    // None of the values filled in contains a double underscore, so one found here could only be a
    // leftover placeholder.
    EXPECT_FALSE(page->contains(u"__"_s)) << "every placeholder is filled";
    EXPECT_TRUE(page->contains(u"window.webkit.messageHandlers.qx.postMessage"_s));

    // No id at all is allowed and leaves FIRST empty. An empty string passed as an id is refused
    // instead, as a later test shows.
    const auto empty = Page::html(std::nullopt, origin, u"ru"_s);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->contains(u"var FIRST = '';"_s));
}

TEST(YouTubePlayerPage, AnotherPlayerSiteIsNamedOnlyWhenPlain) {
    // The first string is the player's host and the second the address of its API script. A scheme
    // other than https is accepted here.
    const Page::PlayerSite fake{u"vesk-test-video://player"_s,
                                u"vesk-test-video://player/iframe_api"_s};
    const auto page = Page::html(id, origin, u"ru"_s, fake);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->contains(u"api.src = \"vesk-test-video://player/iframe_api\";"_s));
    EXPECT_TRUE(page->contains(u"host: \"vesk-test-video://player\","_s));
    // Leaving the site out must give the same page as naming the build's own site.
    EXPECT_EQ(Page::html(id, origin, u"ru"_s),
              Page::html(id, origin, u"ru"_s, Page::PlayerSite::fromBuild()));

    struct Case {
        const char* origin;
        const char* script;
    };
    // Each row spoils one of the two strings. Besides quotes and tags, the host may not have a
    // trailing slash or capitals, and the script address may not have a query or a backslash.
    const Case refused[] = {
        {"https://www.example\"", "https://www.example/iframe_api"},
        {"https://www.example", "https://www.example/iframe_api';alert(1)//"},
        {"https://www.example", "https://www.example/<script>"},
        {"https://www.example/", "https://www.example/iframe_api"},
        {"https://WWW.example", "https://www.example/iframe_api"},
        {"https://www.example", "https://www.example/iframe_api?x=1"},
        {"https://www.example", "https://www.example\\iframe_api"},
        {"www.example", "https://www.example/iframe_api"},
        {"", "https://www.example/iframe_api"},
        {"https://www.example", ""},
    };
    for (const Case& c : refused)
        EXPECT_EQ(Page::html(id, origin, u"ru"_s,
                             {QString::fromUtf8(c.origin), QString::fromUtf8(c.script)}),
                  std::nullopt)
            << c.origin << " " << c.script;
}

TEST(YouTubePlayerPage, RefusesWhatCouldBreakOutOfTheScript) {
    // The first two are ten and twelve characters long instead of eleven. The next five have the
    // right length but hold one character outside the allowed set, among them the quote and
    // backslash that could end or bend the surrounding string.
    const QString refusedIDs[] = {
        u"dQw4w9WgXc"_s,  u"dQw4w9WgXcQQ"_s, u"dQw4w9WgX+Q"_s, u"dQw4w9WgXcЖ"_s,
        u"dQw4w9Wg'cQ"_s, u"dQw4w9Wg\\cQ"_s, u"dQw4w9Wg<cQ"_s, u""_s};
    for (const QString& bad : refusedIDs) {
        EXPECT_EQ(Page::html(bad, origin, u"ru"_s), std::nullopt) << bad.toStdString();
        // The same ids must fail here too, because loadScript puts the id between single quotes in
        // a script of its own.
        EXPECT_EQ(Page::loadScript(bad, true, true), std::nullopt) << bad.toStdString();
    }
    // Only https with a plain host name is accepted. A port is refused even when it is the default
    // 443, and so is a bare question mark with no query after it. A single trailing slash passes,
    // as the first test shows, but a double one does not.
    const char* refusedOrigins[] = {
        "http://app.quelt.example",
        "https://app.quelt.example:443",
        "https://u@app.quelt.example",
        "https://u:p@app.quelt.example",
        "https://app.quelt.example/?x",
        "https://app.quelt.example?",
        "https://app.quelt.example/path",
        "https://app.quelt.example//",
        "https:///path",
        "file:///etc/passwd",
        "https://[::1]",
        "https://app_x.example",
        "app.quelt.example",
        "",
    };
    for (const char* bad : refusedOrigins)
        EXPECT_EQ(Page::html(id, QUrl(QString::fromUtf8(bad)), u"ru"_s), std::nullopt) << bad;
    // A fragment does not count against the origin.
    EXPECT_TRUE(Page::html(id, QUrl(u"https://app.quelt.example#top"_s), u"ru"_s));
}

TEST(YouTubePlayerPage, InterfaceLanguage) {
    struct Case {
        const char* asked;
        const char* hl;
    };
    // Two or three ASCII letters are taken and lowered. Everything else becomes "en", so "ru-RU"
    // is not shortened to "ru".
    for (const Case& c :
         {Case{"RU", "ru"}, Case{"fil", "fil"}, Case{"ru-RU", "en"}, Case{"r", "en"},
          Case{"russ", "en"}, Case{"", "en"}, Case{"r'", "en"}, Case{"ру", "en"}}) {
        const auto page = Page::html(id, origin, QString::fromUtf8(c.asked));
        // An unusable language never costs the page itself, unlike a bad id or origin.
        ASSERT_TRUE(page) << c.asked;
        EXPECT_TRUE(page->contains(u"var HL = '"_s + QString::fromLatin1(c.hl) + u"';"_s))
            << c.asked;
    }
}

TEST(YouTubePlayerPage, OriginFromBundleIdentifier) {
    EXPECT_EQ(Page::origin(u"App.Quelt.Mobile"_s), QUrl(u"https://app.quelt.mobile"_s));
    // 63 characters is the longest label DNS allows. Three of them with two dots make 191, and the
    // nine characters of the tail bring the name to 200.
    const QString label = QString(u'a').repeated(63);
    const QString longest = label + u'.' + label + u'.' + label + u".b-1.cdef"_s;
    ASSERT_EQ(longest.size(), 200);
    EXPECT_EQ(Page::origin(longest), QUrl(u"https://"_s + longest));
    // The longest name plus one character, 201 in all, is already too long. The other names fail
    // on empty labels or on characters that do not belong in a host name.
    for (const QString& bad : {u".app.quelt"_s, u"app.quelt."_s, u"app_quelt"_s, u"app quelt"_s,
                               u""_s, longest + u'c', u"app/quelt"_s, u"app:1"_s})
        EXPECT_EQ(Page::origin(bad), std::nullopt) << bad.toStdString();
}

TEST(YouTubePlayerPage, Scripts) {
    EXPECT_EQ(Page::loadScript(id, true, false), u"qx.load('dQw4w9WgXcQ',true,false)"_s);
    EXPECT_EQ(Page::loadScript(id, false, true), u"qx.load('dQw4w9WgXcQ',false,true)"_s);
    EXPECT_EQ(Page::playScript, u"qx.play()"_s);
    EXPECT_EQ(Page::isMutedScript, u"qx.isMuted()"_s);
    // Must equal the handler name the page posts to, which the first test finds in its text;
    // otherwise the page's messages would not arrive.
    EXPECT_EQ(Page::handlerName, u"qx"_s);
}

TEST(YouTubePlayerPage, Events) {
    // Builds a message the way the page sends it, as a map of loosely typed values wrapped in a
    // variant.
    const auto map = [](std::initializer_list<std::pair<QString, QVariant>> members) {
        QVariantMap m;
        for (const auto& [k, v] : members) m.insert(k, v);
        return QVariant(m);
    };
    using E = Page::Event;
    struct Case {
        const char* what;
        QVariant body;
        std::optional<E> event;
    };
    // Numbers may come as integers or doubles and are cut toward zero before lookup: 2.9 becomes
    // 2, paused, while 4.2 becomes 4, which is no state. Booleans do not pass as numbers, nor
    // numbers as booleans. A bad mute value only leaves the mute part empty, but a bad state or
    // code discards the whole event, as does 1e300, which no 64-bit integer can hold.
    const Case cases[] = {
        {"api failure", map({{u"ev"_s, u"apiFail"_s}}), E::apiFailed()},
        {"ready", map({{u"ev"_s, u"ready"_s}, {u"extra"_s, 1}}), E::ready()},
        {"autoplay", map({{u"ev"_s, u"autoplayBlocked"_s}}), E::autoplayBlocked()},
        {"state with mute", map({{u"ev"_s, u"state"_s}, {u"s"_s, 1.0}, {u"m"_s, true}}),
         E::state(Page::State::playing, true)},
        {"state without mute", map({{u"ev"_s, u"state"_s}, {u"s"_s, 1}}),
         E::state(Page::State::playing, std::nullopt)},
        {"state with a numeric mute", map({{u"ev"_s, u"state"_s}, {u"s"_s, -1}, {u"m"_s, 1}}),
         E::state(Page::State::unstarted, std::nullopt)},
        {"state 4", map({{u"ev"_s, u"state"_s}, {u"s"_s, 4}}), std::nullopt},
        {"state as text", map({{u"ev"_s, u"state"_s}, {u"s"_s, u"1"_s}}), std::nullopt},
        {"state as truth", map({{u"ev"_s, u"state"_s}, {u"s"_s, true}}), std::nullopt},
        {"state fraction cut", map({{u"ev"_s, u"state"_s}, {u"s"_s, 2.9}}),
         E::state(Page::State::paused, std::nullopt)},
        {"negative fraction cut toward zero", map({{u"ev"_s, u"state"_s}, {u"s"_s, -1.7}}),
         E::state(Page::State::unstarted, std::nullopt)},
        {"fraction cut to no state", map({{u"ev"_s, u"state"_s}, {u"s"_s, 4.2}}), std::nullopt},
        {"state NaN",
         map({{u"ev"_s, u"state"_s}, {u"s"_s, std::numeric_limits<double>::quiet_NaN()}}),
         std::nullopt},
        {"error as double", map({{u"ev"_s, u"error"_s}, {u"code"_s, 150.0}}), E::error(150)},
        {"error fraction cut", map({{u"ev"_s, u"error"_s}, {u"code"_s, 150.9}}), E::error(150)},
        {"error as truth", map({{u"ev"_s, u"error"_s}, {u"code"_s, false}}), std::nullopt},
        {"error beyond 64 bits", map({{u"ev"_s, u"error"_s}, {u"code"_s, 1e300}}), std::nullopt},
        {"error without code", map({{u"ev"_s, u"error"_s}}), std::nullopt},
        {"muted", map({{u"ev"_s, u"muted"_s}, {u"v"_s, false}}), E::muted(false)},
        {"muted as text", map({{u"ev"_s, u"muted"_s}, {u"v"_s, u"true"_s}}), std::nullopt},
        {"unknown", map({{u"ev"_s, u"Ready"_s}}), std::nullopt},
        {"ev not text", map({{u"ev"_s, 1}}), std::nullopt},
        {"no ev", map({{u"s"_s, 1}}), std::nullopt},
        {"not a map", QVariant(u"ready"_s), std::nullopt},
        {"list", QVariant(QVariantList{u"ready"_s}), std::nullopt},
        {"JSON object", QVariant(QJsonObject{{u"ev"_s, u"state"_s}, {u"s"_s, 2}, {u"m"_s, false}}),
         E::state(Page::State::paused, false)},
    };
    for (const Case& c : cases) EXPECT_EQ(Page::event(c.body), c.event) << c.what;

    // 101 and 150 both mean that embedding is blocked, while code 2 falls under unavailable.
    EXPECT_EQ(Page::failureFromCode(150), Page::Failure::embedBlocked);
    EXPECT_EQ(Page::failureFromCode(101), Page::Failure::embedBlocked);
    EXPECT_EQ(Page::failureFromCode(2), Page::Failure::unavailable);
    // The raw state numbers have a gap at 4, so a plain range check up to 5 would not do.
    EXPECT_EQ(Page::stateFromRawValue(4), std::nullopt);
    EXPECT_EQ(Page::stateFromRawValue(5), Page::State::cued);
}
