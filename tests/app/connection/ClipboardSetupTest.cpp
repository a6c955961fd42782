/*
 * Checks when a clipboard text is offered as a setup link, and which texts qualify. Most tests put
 * texts on a scripted pasteboard, whose change counter and count of reads show whether
 * ClipboardSetup looked at all; `seen` holds the counter of the last change it examined. A change
 * is looked at once, and the off switch must stop the look before either the read or the counter
 * moves. The last test leaves the script aside and checks the desktop's own clipboard for the same
 * counting and reading.
 */
#include "connection/ClipboardSetup.h"

#include "BuildSettings.h"
#include "ScriptedPasteboard.h"
#include "SystemPasteboard.h"
#include "TestSupport.h"

#include "base/JsonSettings.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>

using namespace vesk;
using namespace quelt;
using namespace Qt::StringLiterals;

namespace {

// Needs at least one host in the build's settings, as first() may not be called on an empty list.
QString host() {
    return BuildSettings::clipboardHosts().first();
}
// The default token mixes letters of both cases, digits, an underscore and a dash, all of which a
// token may hold.
QString link(const QString& token = u"AbC_12-x"_s) {
    return u"https://"_s + host() + u"/sub/"_s + token;
}

class ClipboardSetupTest : public ::testing::Test {
protected:
    std::optional<QString> take() {
        const auto found = test::run(offer.take());
        if (!found) return std::nullopt;
        return found->text();
    }

    QTemporaryDir dir;
    std::shared_ptr<QSettings> defaults{JsonSettings::open(dir.filePath(u"d.json"_s))};
    platform::ScriptedPasteboard pasteboard;
    // Declared last because it is built from the pasteboard and the settings above; members are
    // made in this order and destroyed in reverse.
    ClipboardSetup offer{pasteboard, defaults};
};

}  // namespace

// An empty `seen` means no look yet, which differs from having looked at change 0. Were the two
// alike, a text copied before the program started would be passed over.
TEST_F(ClipboardSetupTest, TheFirstLookHappensEvenBeforeAnyChange) {
    EXPECT_EQ(offer.seen(), std::nullopt);
    EXPECT_EQ(take(), std::nullopt);
    EXPECT_EQ(offer.seen(), 0);
    EXPECT_EQ(pasteboard.reads(), 1);
    EXPECT_FALSE(offer.looking());
}

// Five takes come before the count of reads, but only three changes, so the two repeats must end
// without reading.
TEST_F(ClipboardSetupTest, EachChangeIsExaminedOnce) {
    pasteboard.put(link());
    EXPECT_EQ(take(), link());
    EXPECT_EQ(take(), std::nullopt) << "the same change again";
    pasteboard.put(u"слова"_s);
    EXPECT_EQ(take(), std::nullopt);
    EXPECT_EQ(take(), std::nullopt);
    pasteboard.put(std::nullopt);  // a picture, say
    EXPECT_EQ(take(), std::nullopt);
    EXPECT_EQ(pasteboard.reads(), 3) << "the text is read only after a change";
    pasteboard.put(link(u"again"_s));
    EXPECT_EQ(take(), link(u"again"_s));
}

TEST_F(ClipboardSetupTest, TheOffSwitchLeavesTheSeenCounterAlone) {
    pasteboard.put(link());
    defaults->setValue(QString(ClipboardSetup::offKey), true);
    EXPECT_EQ(take(), std::nullopt);
    EXPECT_EQ(offer.seen(), std::nullopt);
    EXPECT_EQ(pasteboard.reads(), 0);
    defaults->setValue(QString(ClipboardSetup::offKey),
                       u"true"_s);  // only a boolean switches it off
    // The link was put before the switch went on, yet it is still new, since the refused take left
    // `seen` empty.
    EXPECT_EQ(take(), link());
    defaults->setValue(QString(ClipboardSetup::offKey), true);
    pasteboard.put(link(u"later"_s));
    EXPECT_EQ(take(), std::nullopt);
    defaults->setValue(QString(ClipboardSetup::offKey), false);
    EXPECT_EQ(take(), link(u"later"_s)) << "the change made while off is still looked at";
}

TEST_F(ClipboardSetupTest, OnlyAServiceLinkAloneIsOffered) {
    struct Case {
        QString text;
        bool offered;
    };
    const QString upper = u"HTTPS://"_s + host().toUpper() + u"/sub/Tok"_s;
    const Case cases[] = {
        {link(), true},
        {u"  \n"_s + link() + u"\t\n"_s, true},
        {upper, true},
        {u"https://"_s + host() + u":443/sub/Tok"_s, true},
        {link() + u"?x=1"_s, false},
        {link() + u"#top"_s, false},
        {u"https://"_s + host() + u":8443/sub/Tok"_s, false},
        {u"http://"_s + host() + u"/sub/Tok"_s, false},
        {u"https://user@"_s + host() + u"/sub/Tok"_s, false},
        {u"вот ссылка "_s + link(), false},
        {link() + u" "_s + link(u"two"_s), false},
        {u"https://provider.test/sub/Tok"_s, false},
        {u"https://"_s + host() + u"/sub/"_s, false},
        {u"https://"_s + host() + u"/sub/"_s + QString(129, u'a'), false},
        {u"https://"_s + host() + u"/sub/"_s + QString(128, u'a'), true},
        {u"https://"_s + host() + u"/sub/to.ken"_s, false},
        {u"https://"_s + host() + u"/i/Tok"_s, false},
    };
    for (const Case& c : cases) {
        // Each put is a new change, so a refused case does not keep the next from being examined.
        pasteboard.put(c.text);
        const auto found = take();
        EXPECT_EQ(found.has_value(), c.offered) << c.text.toStdString();
    }
}

// The desktop's own clipboard: a copy is one change, and its text is read.
TEST(SystemPasteboard, CountsChangesAndReadsPlainText) {
    platform::SystemPasteboard pasteboard;
    // The desktop's counter need not start at zero, so only its growth is checked.
    const qint64 before = pasteboard.changeCount();
    QGuiApplication::clipboard()->setText(link());
    // Lets a change notice that waits in the event queue arrive before the counter is read.
    QCoreApplication::processEvents();
    EXPECT_GT(pasteboard.changeCount(), before);
    EXPECT_EQ(pasteboard.text(), link());
}
