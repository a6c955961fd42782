// Links that reach the owner: opened from outside before or after launch,
// found on the clipboard at the page's button, or sent by the page.
#include "AppDelegateFixture.h"

namespace {

TEST_F(AppDelegateTest, PageButtonAnchorsThePanelAndOffersTheClipboard) {
    launch();
    // Put on the clipboard only after the launch, because the launch itself takes a service link
    // it finds there. The journal is then cleared of the start-up lines, so the comparison covers
    // the click alone: first the panel, placed by the button's top left corner, then the link.
    pasteboard.put(serviceLink());
    journal.lines.clear();
    cinema->onEvent(HelperWire::ConnectionClick::of(QRectF(10, 20, 30, 40)));
    settle();
    EXPECT_EQ(journal.lines, (QStringList{u"panel beside 10,20"_s, u"take "_s + serviceLink()}));
}

// One row of the routing table: the state of the connection, the links opened, and everything that
// may come of them. Fields left empty are checked too, so a link that is routed to a second place
// fails its row.
struct Opened {
    const char* name;
    bool launchedFirst;
    QStringList urls;
    bool needsSetup;
    bool adding;
    QString current;
    // What the connection and the panel are asked.
    QStringList taken;
    QStringList offered;
    QString firstPage;  // path of the cinema's start page ("" = the home page)
    QStringList openedPages;
};

class OpenedUrls : public AppDelegateTest, public ::testing::WithParamInterface<Opened> {};

TEST_P(OpenedUrls, AreRouted) {
    const Opened& c = GetParam();
    // Set before the launch, because the connection is made during it.
    prepareConnection = [&c](FakeConnection& conn) {
        conn.needsSetup_ = c.needsSetup;
        conn.adding_ = c.adding;
        conn.current_ = c.current;
        // Keeps the fake consistent: without a setup its phase must say so as well.
        conn.phase_ = c.needsSetup ? Kind::noSetup : Kind::off;
    };
    make();
    // The same links take two paths. Opened before the launch they are only remembered and routed
    // once it runs; opened after it they are routed at once.
    if (c.launchedFirst) launch();
    delegate->open(c.urls);
    if (!c.launchedFirst) launch();
    settle();
    QStringList taken;
    for (const auto& [link, found] : conn->taken) taken.append(link);
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(ui->offered, c.offered);
    // A page pending at launch becomes the window's start page, while one opened later leaves the
    // start at "/" and shows up in the opened list below.
    EXPECT_EQ(cinema->start.path(), c.firstPage.isEmpty() ? u"/"_s : c.firstPage);
    QStringList opened;
    for (const QUrl& u : cinema->opened) opened.append(u.path());
    EXPECT_EQ(opened, c.openedPages);
}

// Kept as plain strings because the links are expected in the panel exactly as they were opened,
// the upper-case scheme included.
const QString a = u"quelt://add?url=https://a.test/sub/1"_s;
const QString b = u"QUELT://add?url=https://b.test/sub/2"_s;

// Before the launch one setup and one page are remembered, and a later link replaces an earlier
// one of its kind: a then b offers only b. No row expects a taken link, so a setup opened from
// outside that is taken without asking fails here.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenedUrls,
    ::testing::Values(
        // Without a setup too, a link from outside is only offered: nothing
        // is fetched or stored before the user presses the panel's button.
        Opened{
            "pending setup is offered after launch", false, {a}, true, false, {}, {}, {a}, {}, {}},
        Opened{"the last pending setup wins", false, {a, b}, true, false, {}, {}, {b}, {}, {}},
        Opened{"after launch, upper-case scheme", true, {b}, true, false, {}, {}, {b}, {}, {}},
        Opened{"add while another add runs: dropped", true, {a}, true, true, {}, {}, {}, {}, {}},
        Opened{"with a setup: the panel asks", true, {a}, false, false, {}, {}, {a}, {}, {}},
        Opened{"pending, with a setup: asks", false, {a}, false, false, {}, {}, {a}, {}, {}},
        Opened{"the same setup again: nothing", true, {a}, false, false, a, {}, {}, {}, {}},
        Opened{"pending page is the first page",
               false,
               {u"vesk://t/5"_s},
               true,
               false,
               {},
               {},
               {},
               u"/t/5"_s,
               {}},
        Opened{"the last pending page wins",
               false,
               {u"vesk://t/5"_s, u"vesk://feed"_s},
               true,
               false,
               {},
               {},
               {},
               u"/feed"_s,
               {}},
        Opened{"page after launch opens in the window",
               true,
               {u"vesk://t/5"_s},
               true,
               false,
               {},
               {},
               {},
               {},
               {u"/t/5"_s}},
        Opened{"a magnet link is no page",
               true,
               {u"magnet:?xt=urn:btih:abc"_s},
               true,
               false,
               {},
               {},
               {},
               {},
               {}},
        Opened{"a foreign site is no page",
               false,
               {u"https://example.org/x"_s},
               true,
               false,
               {},
               {},
               {},
               {},
               {}}),
    [](const auto& info) {
        QString name = QString::fromUtf8(info.param.name);
        // GoogleTest accepts only letters, digits and underscores in these names, and they must be
        // unique. "with a setup: the panel asks" becomes "with_a_setup__the_panel_asks", so two
        // names that differ only in punctuation would clash.
        name.replace(QRegularExpression(u"[^A-Za-z0-9]"_s), u"_"_s);
        return name.toStdString();
    });

TEST_F(AppDelegateTest, PageSetupLinkNeverSilentlyReplacesASetup) {
    launch();
    cinema->onEvent(HelperWire::SetupLink{serviceLink()});
    EXPECT_EQ(conn->remembered, QStringList{serviceLink()});  // no setup: kept at once
    conn->needsSetup_ = false;
    conn->current_ = serviceLink();
    cinema->onEvent(HelperWire::SetupLink{serviceLink()});  // the same: nothing to ask
    // On the same host as the first link, so only the path tells the two setups apart.
    const QString other =
        u"https://"_s + quelt::BuildSettings::clipboardHosts().first() + u"/sub/Other"_s;
    cinema->onEvent(HelperWire::SetupLink{other});
    cinema->onEvent(HelperWire::SetupLink{other});  // asked once a run
    // Still the first link alone: with a setup in place, a different one goes to the panel and
    // isn't stored.
    EXPECT_EQ(conn->remembered, QStringList{serviceLink()});
    EXPECT_EQ(ui->offered, QStringList{other});
}

}  // namespace
