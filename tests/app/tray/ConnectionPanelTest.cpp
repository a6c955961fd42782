// The connection panel's texts, visibility rules and measures, as tables.
#include "tray/ConnectionPanel.h"
#include "tray/ServerRows.h"

#include "TestSupport.h"

#include <QSignalSpy>
#include <QTextBoundaryFinder>

using namespace vesk;
using namespace vesk::ConnectionPanel;
using namespace Qt::StringLiterals;
using quelt::ServerProfile;
using SkyPhase = quelt::design::SkyPhase::Phase;

namespace {

// An entrance with just the fields these tests read; it is up unless the caller says otherwise.
ServerProfile::Entrance entrance(const QString& id, const QString& tag, bool up = true) {
    ServerProfile::Entrance e;
    e.id = id;
    e.tag = tag;
    e.up = up;
    return e;
}

}  // namespace

// Each row lists what the panel derives from one phase. The approval card is asked for twice,
// without and with an update due: the update adds it to a running tunnel, but not to starting,
// off, noSetup or failed.
TEST(ConnectionPanel, OrbClockApprovalAndSetupScreenPerPhase) {
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'790'000'000, Qt::UTC);
    const struct {
        Kind phase;
        Orb orb;
        bool clock;
        bool approval;
        // While the installed service is another build: the update's card,
        // over a running tunnel too.
        bool updateCard;
        // True for noSetup alone; a failed connection still has its setup, so it keeps the
        // ordinary panel.
        bool setupScreen;
    } cases[] = {
        {Kind::on, {SkyPhase::On, false}, true, false, true, false},
        {Kind::starting, {SkyPhase::Busy, false}, false, false, false, false},
        {Kind::approving, {SkyPhase::Busy, false}, false, true, true, false},
        {Kind::off, {SkyPhase::Off, false}, false, false, false, false},
        {Kind::noSetup, {SkyPhase::Off, false}, false, false, false, true},
        {Kind::failed, {SkyPhase::Off, true}, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.phase));
        EXPECT_EQ(orb(c.phase), c.orb);
        // The row states just whether there is a clock: of these phases, only on gives a value.
        EXPECT_EQ(clockSince(c.phase, start).has_value(), c.clock);
        EXPECT_EQ(showsApproval(c.phase, false), c.approval);
        EXPECT_EQ(showsApproval(c.phase, true), c.updateCard);
        EXPECT_EQ(showsSetupScreen(c.phase), c.setupScreen);
    }
    // The phase alone is not enough: without a start time there is nothing to count from, so even
    // on has no clock.
    EXPECT_EQ(clockSince(Kind::on, std::nullopt), std::nullopt);
}

// A service of another build is updated: the card says so, and that the
// new version is what the window installs.
TEST(ConnectionPanel, TheApprovalCardSaysWhetherItInstallsOrUpdates) {
    EXPECT_EQ(
        approvalWords(false),
        (ApprovalWords{"Разреши подключение",
                       "В окне установки разреши Vesk поставить службу подключения. Это один раз.",
                       "Служба подключения установлена и запускается…"}));
    EXPECT_EQ(approvalWords(true),
              (ApprovalWords{"Обнови службу подключения",
                             "Служба подключения обновится. В окне установки разреши Vesk "
                             "поставить новую версию.",
                             "Служба подключения обновлена и запускается…"}));
}

// Follows one decision through two functions. setupScreen decides from the phase, the offer and
// the setup line whether a link would replace something, and that answer picks the button's label.
// An offer over an existing setup opens the screen as a replacement; with no setup the same offer
// is a plain addition.
TEST(ConnectionPanel, SetupScreenEmptyOrOfferingToReplace) {
    const QString empty = "Добавь свою настройку";
    const QString replace = "Заменить настройку?";
    const struct {
        const char* name;
        Kind phase;
        bool offered;
        // Quoted in the explanation when there is one; when it is empty, a sentence without a
        // quotation is used instead.
        QString setupLine;
        SetupScreen screen;
        AddButton button;  // for a link, not adding
    } cases[] = {
        {"no setup", Kind::noSetup, false, "", {true, false, empty, {}}, {"Добавить", false}},
        {"no setup, a link offered: nothing to replace",
         Kind::noSetup,
         true,
         "",
         {true, false, empty, {}},
         {"Добавить", false}},
        {"a setup, nothing offered",
         Kind::off,
         false,
         "Дом · до 1 января",
         {},
         {"Добавить", false}},
        {"a setup, a link offered",
         Kind::off,
         true,
         "Дом · до 1 января",
         {true, true, replace, "Сейчас стоит «Дом · до 1 января». Эта ссылка заменит её."},
         {"Заменить", false}},
        {"connected, a link offered",
         Kind::on,
         true,
         "Дом",
         {true, true, replace, "Сейчас стоит «Дом». Эта ссылка заменит её."},
         {"Заменить", false}},
        {"a setup without a line, a link offered",
         Kind::failed,
         true,
         "",
         {true, true, replace, "Эта ссылка заменит настройку, которая есть сейчас."},
         {"Заменить", false}},
        {"a setup line with a placeholder sign stays as it is",
         Kind::off,
         true,
         "100% %@",
         {true, true, replace, "Сейчас стоит «100% %@». Эта ссылка заменит её."},
         {"Заменить", false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetupScreen screen = setupScreen(c.phase, c.offered, c.setupLine);
        // Cleared before the comparison, so the noSetup rows leave the explanation empty and do
        // not depend on its wording.
        if (c.phase == Kind::noSetup) screen.explanation.clear();  // the long help text
        EXPECT_EQ(screen, c.screen);
        // The link is filled in and nothing is being added, so the label depends on
        // screen.replacing alone.
        EXPECT_EQ(addButton("https://a.test/s", false, screen.replacing), c.button);
    }
    // Adding wins over replacing: the progress label takes the place of both others. In the next
    // line a blank link sets the flag too, but keeps the label that replacing chose.
    EXPECT_EQ(addButton("https://a.test/s", true, true), (AddButton{"Проверяю…", true}));
    EXPECT_EQ(addButton(" ", false, true), (AddButton{"Заменить", true}));
}

// Covers the four combinations of the two optional texts. With both present the trouble is shown,
// and the note comes through only when there is no trouble.
TEST(ConnectionPanel, TroubleWinsOverTheServerNote) {
    const std::optional<QString> none;
    const QString trouble = "Не удалось обновить настройку";
    const QString note = "Сервер перегружен";
    EXPECT_EQ(message(trouble, note), trouble);
    EXPECT_EQ(message(none, note), note);
    EXPECT_EQ(message(trouble, none), trouble);
    EXPECT_EQ(message(none, none), none);
}

// The command a message names reads the same, and a line may end only at
// one of its spaces: never inside its path ("…/vesk-" and "tunneld") or an
// option.
TEST(ConnectionPanel, ACommandsWordsStayWhole) {
    for (const QString& command :
         {QStringLiteral("/usr/local/libexec/vesk/vesk-tunneld --allow-uid 1000"),
          QStringLiteral("/opt/a-b/c --x-y=/z"), QStringLiteral("vesk-")}) {
        SCOPED_TRACE(command.toStdString());
        const QString shown = wholeWords(command);
        // U+2060 is the word joiner, an invisible character that forbids a line break. Taking the
        // joiners out must give back the command exactly, so nothing else may be added or changed.
        EXPECT_EQ(QString(shown).remove(QChar(0x2060)), command);
        // Asks Qt's own line-breaking rules where the shown text may wrap, so the check does not
        // depend on where the joiners were put.
        QTextBoundaryFinder lines(QTextBoundaryFinder::Line, shown);
        // toNextBoundary returns -1 when there are no more boundaries, which ends the loop. The
        // end of the text is a boundary as well and is left out, since a line may always end
        // there.
        for (qsizetype at = lines.toNextBoundary(); at > 0 && at < shown.size();
             at = lines.toNextBoundary())
            EXPECT_TRUE(shown.at(at - 1).isSpace())
                << "a line may end after «" << shown.left(at).toStdString() << "»";
    }
}

TEST(ConnectionPanel, LatencyTextHasPlainDigits) {
    const struct {
        qint64 ms;
        const char* text;
    } cases[] = {{0, "0 мс"}, {7, "7 мс"}, {1234, "1234 мс"}, {1234567, "1234567 мс"}};
    for (const auto& c : cases) EXPECT_EQ(latencyText(c.ms), QString::fromUtf8(c.text)) << c.ms;
    // The user's locale groups thousands; the latency never does.
    QLocale::setDefault(QLocale(QLocale::Russian));
    EXPECT_EQ(latencyText(1234), "1234 мс");
    // The default locale belongs to the whole process, so it is set to C again for the tests that
    // run after this one.
    QLocale::setDefault(QLocale::c());
}

// A measured 0 is still a latency and reads "0 мс"; only an unknown ping leaves the row without
// text. Measuring and silent have their own style and words, so neither can pass for a number.
TEST(ConnectionPanel, RowPingByCase) {
    using S = RowPing::Style;
    const struct {
        EntrancePing ping;
        RowPing row;
    } cases[] = {
        {EntrancePing::ms(1234), {S::latency, "1234 мс"}},
        {EntrancePing::ms(0), {S::latency, "0 мс"}},
        {EntrancePing::measuring(), {S::measuring, "…"}},
        {EntrancePing::silent(), {S::silent, "нет ответа"}},
        {EntrancePing::unknown(), {S::none, ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(rowPing(c.ping), c.row) << c.row.text.toStdString();
}

TEST(ConnectionPanel, RowsStartWithTheAutomaticChoice) {
    // The second entrance is down and has markup in its name, which the checks on list[2] below
    // rely on.
    const QList<ServerProfile::Entrance> choices = {entrance("de-1", "🇩🇪 Франкфурт"),
                                                    entrance("fi-1", "<b>Хельсинки</b>", false)};
    // fi-1 has no ping here, and "gone" has a ping but no entrance. Rows come from the entrances,
    // so the stray ping adds none: two entrances and the automatic choice make three rows.
    const QMap<QString, EntrancePing> pings = {{"de-1", EntrancePing::ms(40)},
                                               {"gone", EntrancePing::ms(9)}};
    const struct {
        const char* name;
        // The id of the chosen entrance, or nullopt for the automatic choice. An id that matches
        // no entrance does not fall back to automatic, so no row is selected then.
        std::optional<QString> pinned;
        QList<bool> selected;
    } cases[] = {
        {"automatic", std::nullopt, {true, false, false}},
        {"pinned", QString("fi-1"), {false, false, true}},
        {"pinned id no longer there: nothing checked", QString("gone"), {false, false, false}},
    };
    for (const auto& c : cases) {
        const QList<Row> list = rows(choices, pings, c.pinned);
        // An assertion rather than an expectation, because list[0] to list[2] are read further
        // down.
        ASSERT_EQ(list.size(), 3) << c.name;
        QList<bool> selected;
        for (const Row& r : list) selected.append(r.selected);
        EXPECT_EQ(selected, c.selected) << c.name;
    }
    const QList<Row> list = rows(choices, pings, std::nullopt);
    EXPECT_EQ(list[0], (Row{"", "Авто, самый быстрый", EntrancePing::unknown(), true, true, true}));
    EXPECT_EQ(list[1].ping, EntrancePing::ms(40));
    EXPECT_EQ(list[2].ping, EntrancePing::unknown()) << "no entry: unknown";
    EXPECT_FALSE(list[2].up);
    EXPECT_EQ(list[2].title, "<b>Хельсинки</b>") << "shown as it stands";
}

// The note is decided in steps: games off gives one fixed text, games on without an entrance
// another, and otherwise the entrance is named. The latency is added only when that entrance's own
// ping is a measured number, 0 included. The no-break space (U+00A0) in the expected texts keeps
// the number and its unit on one line.
TEST(ConnectionPanel, GamesNote) {
    const auto via = entrance("fi-1", "🇫🇮 Хельсинки");
    const std::optional<ServerProfile::Entrance> none;
    const struct {
        const char* name;
        bool on;
        std::optional<ServerProfile::Entrance> via;
        // Looked up by the entrance's id: in the "no ping" row the map holds only de-1, so the
        // note for fi-1 has no latency.
        QMap<QString, EntrancePing> pings;
        const char* note;
    } cases[] = {
        {"games off, whatever else",
         false,
         via,
         {{"fi-1", EntrancePing::ms(40)}},
         "игры идут как всё остальное"},
        {"no games entrance",
         true,
         none,
         {{"fi-1", EntrancePing::ms(40)}},
         "по самому быстрому из игровых серверов"},
        {"measured",
         true,
         via,
         {{"fi-1", EntrancePing::ms(1234)}},
         "сейчас через 🇫🇮 Хельсинки · 1234\u00A0мс"},
        {"measured 0",
         true,
         via,
         {{"fi-1", EntrancePing::ms(0)}},
         "сейчас через 🇫🇮 Хельсинки · 0\u00A0мс"},
        {"measuring",
         true,
         via,
         {{"fi-1", EntrancePing::measuring()}},
         "сейчас через 🇫🇮 Хельсинки"},
        {"silent", true, via, {{"fi-1", EntrancePing::silent()}}, "сейчас через 🇫🇮 Хельсинки"},
        {"unknown", true, via, {{"fi-1", EntrancePing::unknown()}}, "сейчас через 🇫🇮 Хельсинки"},
        {"no ping", true, via, {{"de-1", EntrancePing::ms(5)}}, "сейчас через 🇫🇮 Хельсинки"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gamesNote(c.on, c.via, c.pings), QString::fromUtf8(c.note)) << c.name;
}

// The four flags depend on the kind of setup. The first follows the cabinet, and the third goes
// off while a refresh is running. Pasted keys keep only the last one, and a missing record gives
// the same flags as a foreign subscription.
TEST(ConnectionPanel, SetupActionsBySetupKind) {
    ServerProfile own;
    ServerProfile subscription;
    subscription.foreign = ServerProfile::Foreign{ServerProfile::Foreign::Kind::subscription};
    ServerProfile keys;
    keys.foreign = ServerProfile::Foreign{ServerProfile::Foreign::Kind::keys};
    const struct {
        const char* name;
        bool cabinet;
        // Points at one of the profiles above, which therefore have to outlive the table; null
        // stands for no stored record.
        const ServerProfile* stored;
        bool refreshing;
        SetupActions actions;
    } cases[] = {
        {"service with a cabinet", true, &own, false, {true, true, true, true}},
        {"service, refreshing", true, &own, true, {true, true, false, true}},
        {"foreign subscription", false, &subscription, false, {false, true, true, true}},
        {"pasted keys", false, &keys, false, {false, false, false, true}},
        {"no stored record", false, nullptr, false, {false, true, true, true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(setupActions(c.cabinet, c.stored, c.refreshing), c.actions) << c.name;
}

// Three functions read the same field and have to agree. A blank link submits nothing and sets the
// button's flag; so does a link while adding, although it is not blank. Otherwise the submission
// is the link with the blanks at its ends removed, and line breaks between keys stay, because they
// separate one key from the next.
TEST(ConnectionPanel, LinkFieldBlankSubmissionAndButton) {
    const struct {
        const char* name;
        QString link;
        bool adding;
        bool blank;
        std::optional<QString> submitted;
        AddButton button;
    } cases[] = {
        {"empty", "", false, true, std::nullopt, {"Добавить", true}},
        {"spaces and line breaks", " \t\n\r\n ", false, true, std::nullopt, {"Добавить", true}},
        {"no-break space", QString(QChar(0x00A0)), false, true, std::nullopt, {"Добавить", true}},
        {"a link with blanks around",
         "  https://a.test/s\n",
         false,
         false,
         QString("https://a.test/s"),
         {"Добавить", false}},
        {"two keys on two lines",
         "vless://a\nvless://b\n",
         false,
         false,
         QString("vless://a\nvless://b"),
         {"Добавить", false}},
        {"while adding", "https://a.test/s", true, false, std::nullopt, {"Проверяю…", true}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(linkIsEmpty(c.link), c.blank) << c.name;
        EXPECT_EQ(submission(c.link, c.adding), c.submitted) << c.name;
        // Called without the replacing argument, whose default gives the label for adding.
        EXPECT_EQ(addButton(c.link, c.adding), c.button) << c.name;
    }
}

// A pasted link or list of keys takes the whole field wherever the cursor
// or selection stands; plain text goes in as in any field.
TEST(ConnectionPanel, APastedLinkTakesTheWholeFieldAndPlainTextTheSelection) {
    const QString key = u"trojan://secret@h.test:443#%D0%9F"_s;
    const QString other = u"vless://0b5f3a52@127.0.0.1:443?type=tcp#x"_s;
    const struct {
        const char* name;
        QString text;
        // The selection's two ends, in either order and possibly outside the text. They are put in
        // order and brought into range first: 7 and 9 in "abc" both become 3, so the paste goes at
        // the end, and -3 and 1 become 0 and 1, so only "a" is replaced.
        int start, end;
        QString pasted;
        // The new text and the cursor's place, just after what was pasted. With "XY" over places 2
        // to 4 of "abcdef" that is 2 + 2 = 4; when a link takes the whole field it is the link's
        // length, 13 for the two keys on lines.
        Paste result;
    } cases[] = {
        {"a link into an empty field", u""_s, 0, 0, other, {other, int(other.size())}},
        {"a link inside a key", key, 14, 14, other, {other, int(other.size())}},
        {"a link after a key",
         key,
         int(key.size()),
         int(key.size()),
         other,
         {other, int(other.size())}},
        {"a link over part of a key", key, 3, 9, other, {other, int(other.size())}},
        {"keys on lines, kept as pasted",
         key,
         5,
         5,
         u" a://b\nc://d\n"_s,
         {u" a://b\nc://d\n"_s, 13}},
        {"plain text at the cursor", u"abcdef"_s, 3, 3, u"XY"_s, {u"abcXYdef"_s, 5}},
        {"plain text over a selection", u"abcdef"_s, 2, 4, u"XY"_s, {u"abXYef"_s, 4}},
        {"a selection made backwards", u"abcdef"_s, 4, 2, u"XY"_s, {u"abXYef"_s, 4}},
        {"places past the end", u"abc"_s, 7, 9, u"XY"_s, {u"abcXY"_s, 5}},
        {"places before the start", u"abc"_s, -3, 1, u"XY"_s, {u"XYbc"_s, 2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pasted(c.text, c.start, c.end, c.pasted), c.result) << c.name;
}

// Only an add link with a non-empty url is unwrapped; its scheme and host match in either case,
// and other parameters are passed over. The query is split before it is decoded, so %26 inside the
// value becomes an & of the carried link and does not end it: k=1&m=2 arrives whole. Any other
// text comes back untouched, its percent signs included.
TEST(ConnectionPanel, AnOfferedAddLinkShowsTheLinkItCarriesDecoded) {
    const std::pair<QString, QString> cases[] = {
        {"quelt://add?url=https%3A%2F%2Fa.test%2Fsub%2Fx%3Fk%3D1%26m%3D2",
         "https://a.test/sub/x?k=1&m=2"},
        {"QUELT://ADD?url=https%3A%2F%2Fa.test%2Fsub%2F%D0%BA", "https://a.test/sub/к"},
        {"quelt://add?name=n&url=vless%3A%2F%2Fu%40h.test%3A1%23%D0%AF", "vless://u@h.test:1#Я"},
        {"quelt://add?url=https://a.test/sub/plain", "https://a.test/sub/plain"},
        {"quelt://add?url=", "quelt://add?url="},
        {"quelt://other?url=https%3A%2F%2Fa.test", "quelt://other?url=https%3A%2F%2Fa.test"},
        {"https://a.test/sub/x%20y", "https://a.test/sub/x%20y"},
        {"vless://a\nvless://b", "vless://a\nvless://b"},
    };
    for (const auto& [offered, shown] : cases)
        EXPECT_EQ(offeredText(offered), shown) << offered.toStdString();
}

TEST(ConnectionPanel, HeaderListAndSetupLineMeasures) {
    EXPECT_EQ(headerAction(false), "Сменить");
    EXPECT_EQ(headerAction(true), "Готово");
    EXPECT_EQ(listHeight(120), 120);
    EXPECT_EQ(listHeight(230), 230);
    EXPECT_EQ(listHeight(700), 230) << "taller lists scroll";
    // 150 + 12 + 120 is exactly 282, so the line still fits; one point more and it does not.
    EXPECT_TRUE(setupLineFitsRow(150, 120, 282));
    EXPECT_FALSE(setupLineFitsRow(151, 120, 282)) << "12 points between text and buttons";
    const Layout layout;
    // The frame's size is stored beside the two values it comes from, so changing one of the three
    // without the others fails here.
    EXPECT_DOUBLE_EQ(layout.orbFrame, layout.orbDesign * layout.orbScale);
    EXPECT_EQ(layout.width, 330);
}

// A panel taller than its window scrolls to show a part of it: the control
// the keyboard moved to, the approval card when it comes.
TEST(ConnectionPanel, ScrolledToShowAPart) {
    const struct {
        const char* name;
        // The scroll offset, the heights of the view and of the content, and the part's edges
        // measured from the content's top. The view shows offset to offset + view.
        double offset, view, content, top, bottom;
        // The smallest move that shows the part: for 250 to 350 in a view of 300 it is 350 - 300 =
        // 50. A part taller than the view is shown from its top. The result is then held between 0
        // and content - view: 950 - 300 gives 650, but 900 - 300 allows only 600.
        double scrolled;
    } cases[] = {
        {"in view: stays", 0, 300, 900, 50, 200, 0},
        {"just in view at the bottom edge", 0, 300, 900, 250, 300, 0},
        {"below: its bottom to the view's", 0, 300, 900, 400, 500, 200},
        {"partly below", 0, 300, 900, 250, 350, 50},
        {"above: its top to the view's", 300, 300, 900, 100, 150, 100},
        {"partly above", 300, 300, 900, 280, 350, 280},
        {"taller than the view: its top", 0, 300, 900, 400, 800, 400},
        {"taller, seen from below: its top", 600, 300, 900, 100, 700, 100},
        {"at the end: no further than the content", 0, 300, 900, 850, 950, 600},
        {"content shorter than the view: never scrolls", 0, 600, 500, 400, 450, 0},
        {"an offset past the end comes back", 800, 300, 900, 700, 750, 600},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(scrolledToShow(c.offset, c.view, c.content, c.top, c.bottom), c.scrolled)
            << c.name;
}

// The controls draw closer together where the screen is a little short of
// room for them (the setup line over two rows beside the last game's card
// on a 1280 x 720 screen), never closer than a third of the standard
// spacing; a panel too tall even then keeps the standard spacing and
// scrolls.
TEST(ConnectionPanel, ControlsDrawCloserWhereTheScreenIsShort) {
    const struct {
        const char* name;
        // The height the panel takes at the standard spacing, and the height it may take. A room
        // of zero or less is treated as no measure at all and keeps the standard spacing.
        double natural, room;
        // How many spacings can give way. Zero has to be handled apart, since the shortage is
        // shared out among the gaps.
        int gaps;
        // The expected values are whole points, with each gap's share of the shortage rounded up:
        // 22 over 6 gaps is 3.67, so 4 are taken and 8 remain. For 49 points the share would be 9,
        // leaving 3, which is below the least spacing of 4, so the standard 12 returns.
        double spacing;
    } cases[] = {
        {"fits: standard", 600, 647, 6, 12},
        {"fits exactly: standard", 647, 647, 6, 12},
        {"not placed yet (no room): standard", 900, 0, 6, 12},
        {"a point short", 648, 647, 6, 11},
        {"22 points short over 6 gaps", 669, 647, 6, 8},
        {"32.4 points short over 5 gaps (the wrapped setup line at 1x)", 679.4, 647, 5, 5},
        {"48 points short over 6 gaps: the tightest", 695, 647, 6, 4},
        {"49 points short: scrolls at the standard", 696, 647, 6, 12},
        {"far too tall (2x): scrolls at the standard", 700, 303, 6, 12},
        {"one row, no gap to take from", 700, 647, 0, 12},
        {"a negative room (a footer taller than the screen)", 700, -40, 6, 12},
    };
    for (const auto& c : cases) {
        const double spacing = controlsSpacing(c.natural, c.room, c.gaps);
        EXPECT_DOUBLE_EQ(spacing, c.spacing) << c.name;
        // A spacing below the standard is worth having only if the panel then fits. For 669 in 647
        // the gaps give (12 - 8) * 6 = 24 points, which makes 645. The standard spacing is left
        // out because it is also the answer when nothing would fit.
        if (spacing < Layout{}.controlsSpacing) {
            EXPECT_LE(c.natural - (Layout{}.controlsSpacing - spacing) * c.gaps, c.room)
                << c.name << ": it fits";
        }
    }
}

// Follows the model through four lists in a row. While the entrances stay the same, set reports
// changed rows one by one, so a view can keep its items and its place; a different list of
// entrances resets the model.
TEST(ServerRows, RowsKeepTheirPlaceWhenOnlyTheirValuesChange) {
    ServerRows model;
    const QList<ServerProfile::Entrance> choices = {entrance("de-1", "Франкфурт"),
                                                    entrance("fi-1", "Хельсинки")};
    // Filled before the spies are attached, so the signals of this first list are not counted.
    model.set(rows(choices, {}, std::nullopt));
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    model.set(rows(choices, {{"fi-1", EntrancePing::silent()}}, std::nullopt));
    EXPECT_EQ(resets.size(), 0);
    // An assertion, because the next line reads the first recorded signal.
    ASSERT_EQ(changes.size(), 1) << "only the row whose ping changed";
    // The signal's first argument is the top left index of the change. Row 0 is the automatic
    // choice and row 1 is de-1, so fi-1 is row 2.
    EXPECT_EQ(changes[0][0].toModelIndex().row(), 2);
    const QModelIndex fi = model.index(2);
    EXPECT_EQ(model.data(fi, ServerRows::PingTextRole).toString(), "нет ответа");
    EXPECT_EQ(model.data(fi, ServerRows::PingStyleRole).value<ServerRows::PingStyle>(),
              ServerRows::PingStyle::Silent);

    // The counts add up over the whole test, so an unchanged total of 1 means this call sent
    // nothing.
    model.set(rows(choices, {{"fi-1", EntrancePing::silent()}}, std::nullopt));
    EXPECT_EQ(changes.size(), 1) << "nothing changed, nothing said";

    // Without de-1 the automatic choice and fi-1 remain, so fi-1 moves from row 2 to row 1. It is
    // pinned in the same call, and the selection is read there after the reset.
    model.set(rows({choices[1]}, {}, QString("fi-1")));
    EXPECT_EQ(resets.size(), 1) << "another list of entrances";
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_TRUE(model.data(model.index(1), ServerRows::SelectedRole).toBool());
    // Delegates in QML reach a role by this name, so renaming it breaks them without a compile
    // error.
    EXPECT_EQ(model.roleNames().value(ServerRows::EntranceIdRole), "entranceId");
}
