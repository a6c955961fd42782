// The scripts the cinema window injects and the texts it passes into them.
#include "cinema/MainWindowController.h"
#include "cinema/PageDialogs.h"
#include "cinema/PageLook.h"
#include "cinema/PageScripts.h"

#include "TestSupport.h"

#include "service/OurSites.h"

using namespace Qt::StringLiterals;
using namespace vesk;

TEST(PageScripts, JsStringIsALiteralOfTheSameText) {
    const QString texts[] = {
        u""_s,
        u"plain"_s,
        u"quote \" and ' too"_s,
        u"back\\slash"_s,
        u"line\nbreak\r\t"_s,
        u"кинозал ✓"_s,
        u"</script><b>"_s,
        u"a/b"_s,
        QString(QChar(0x2028)) + u"x"_s + QChar(0x2029),
        u"\u0001\u001f"_s,
    };
    for (const QString& text : texts) {
        const QString literal = PageScripts::jsString(text);
        ASSERT_TRUE(literal.startsWith(u'"') && literal.endsWith(u'"')) << literal.toStdString();
        // The literal reads back as the same text (JSON is the strict subset
        // of script string literals used here).
        QJsonParseError error{};
        // QJsonDocument takes just an array or object at the top level, so the literal is wrapped
        // in brackets and read back as element 0.
        const QJsonDocument back =
            QJsonDocument::fromJson((u"["_s + literal + u"]"_s).toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << literal.toStdString();
        EXPECT_EQ(back.array().at(0).toString(), text);
        // JSON allows U+2028 and U+2029 unescaped, but older JavaScript engines treat them as line
        // ends inside a string, so a raw one could break the script. The round trip above would
        // not notice this.
        EXPECT_FALSE(literal.contains(QChar(0x2028)) || literal.contains(QChar(0x2029)));
    }
}

// The host check sits inside each script, so on other pages the function returns before doing its
// work. Taking the addresses needs functions that return references, and it spares copying the
// texts.
TEST(PageScripts, EveryScriptIsGatedOnTheCinemaHosts) {
    const QString gate = quelt::OurSites::cinemaHostJS();
    for (const QString* script :
         {&PageScripts::sidebarCSS(), &PageScripts::bridgeJS(), &PageScripts::pushShimJS(),
          &PageScripts::handlersJS(), &PageScripts::channelJS()}) {
        EXPECT_TRUE(script->startsWith(u"(function(){if("_s)) << script->left(60).toStdString();
        EXPECT_TRUE(script->contains(gate));
        EXPECT_TRUE(script->endsWith(u"})();"_s));
    }
    // The __veskMac mark makes a second run in the same window return at once. It is set after the
    // host check, so other sites' pages never get it.
    EXPECT_TRUE(PageScripts::bridgeJS().startsWith(u"(function(){if(window.__veskMac||!("_s + gate +
                                                   u"))return;window.__veskMac=1;"_s));
    // The web channel's own script is inside the gated function, not left
    // for every page, and runs in the top document only.
    EXPECT_TRUE(PageScripts::channelJS().contains(u"QWebChannel"_s));
    EXPECT_TRUE(PageScripts::channelJS().startsWith(u"(function(){if(window.top!==window||!("_s +
                                                    gate + u"))return;"_s));
    EXPECT_FALSE(PageScripts::handlersJS().contains(u"QWebChannel"_s));
}

TEST(PageScripts, UserScriptOrder) {
    const QString script = PageScripts::userScript(27.5);
    EXPECT_TRUE(script.contains(
        u"document.documentElement.style.setProperty('--safe-t','28px','important');"_s));
    EXPECT_TRUE(script.startsWith(u"(function(){"_s));
    // The channel's relay is a script of its own, in the application's world.
    EXPECT_FALSE(script.contains(PageScripts::channelJS()));
    // Despite its name, this is the place of handlersJS; channelJS must be absent, as checked just
    // above. The chain of comparisons also proves that the parts are present: a missing one gives
    // -1 and breaks the rising order, and the safe-area line was found earlier.
    const qsizetype channel = script.indexOf(PageScripts::handlersJS());
    const qsizetype sidebar = script.indexOf(PageScripts::sidebarCSS());
    const qsizetype bridge = script.indexOf(PageScripts::bridgeJS());
    const qsizetype shim = script.indexOf(PageScripts::pushShimJS());
    EXPECT_TRUE(channel > script.indexOf(u"--safe-t"_s) && channel < sidebar && sidebar < bridge &&
                bridge < shim);
    EXPECT_EQ(PageScripts::safeTopLine(0),
              u"document.documentElement.style.setProperty('--safe-t','0px','important');"_s);
    // Halves round away from zero: 27.5 gives 28px above, and -0.5 gives -1px rather than 0.
    EXPECT_TRUE(PageScripts::safeTopLine(-0.5).contains(u"'-1px'"_s));
}

TEST(PageScripts, PageDialogsNameTheirPage) {
    // The title takes the host alone, so port 8443 is dropped, and an address without a host,
    // empty or data:, gets the "без адреса" text. The Cyrillic look-alike and its xn-- form must
    // give one and the same title.
    const struct {
        const char* origin;
        QString title;
    } cases[] = {
        {"https://cinema.test", u"Сообщение страницы cinema.test"_s},
        {"https://ads.example:8443", u"Сообщение страницы ads.example"_s},
        // A look-alike name shows as the network knows it.
        {"https://xn--80ak6aa92e.com", u"Сообщение страницы xn--80ak6aa92e.com"_s},
        {"https://аррӏе.com", u"Сообщение страницы xn--80ak6aa92e.com"_s},
        {"", u"Сообщение страницы без адреса"_s},
        {"data:text/html,x", u"Сообщение страницы без адреса"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PageDialogs::dialogTitle(QUrl(QString::fromUtf8(c.origin))), c.title) << c.origin;
}

TEST(PageScripts, WindowTitleAndColour) {
    // A page without a title falls back to the program's name, so the window title is never blank.
    EXPECT_EQ(MainWindowController::windowTitle(QString()), u"Vesk"_s);
    EXPECT_EQ(MainWindowController::windowTitle(u"Лента"_s), u"Лента"_s);
    EXPECT_EQ(PageLook::preDawn(), QColor(u"#182B52"_s));
}
