/*
 * Checks the connection journal from event to shared text: describe() turns an event into one
 * cleaned line, add() stores that line with its time and drops the oldest beyond the limit, and
 * share() lays the entries out under a header. Times, identity, zone and locale are all passed in,
 * so the expected texts can be written out in full. One test adds from several threads while
 * another thread reads, as the journal must allow both at once.
 */
#include "tunnel/ConnectionJournal.h"

#include "base/AppBrand.h"
#include "base/QueltCore.h"

#include "TestSupport.h"

#include <thread>

using namespace quelt;
using Event = ConnectionJournal::Event;

namespace {

QDateTime at(int second) {
    return QDateTime(QDate(2026, 12, 14), QTime(6, 9, second), QTimeZone::utc());
}

// Each system fact is a fixed answer, so nothing comes from the machine running the test. The user
// agent is then overwritten, because share() prints it and the expected line must be known
// beforehand.
ClientIdentity identity() {
    ClientIdentity::SystemFacts facts;
    facts.osVersion = [] { return ClientIdentity::SystemFacts::Version{12, 4, 0}; };
    facts.hwModelSize = [] { return std::optional<qint64>{}; };
    facts.hwModel = [](qint64) { return std::optional<QByteArray>{}; };
    facts.unameMachine = [] { return QByteArray("x86_64"); };
    facts.dmiProductName = [] { return std::optional<QByteArray>{}; };
    ClientIdentity id("1.2", "34", QStringLiteral("install"), ClientIdentity::Platform::linux,
                      facts);
    id.userAgent = QStringLiteral("Vesk/1.2 (linux; test) core/26.9.9");
    return id;
}

QStringList texts(const ConnectionJournal& journal) {
    QStringList out;
    for (const ConnectionJournal::Entry& entry : journal.all()) out.append(entry.text);
    return out;
}

}  // namespace

TEST(ConnectionJournal, Lines) {
    struct Case {
        Event event;
        const char* line;
    };
    // The failure text shows two rules: a line break becomes a space, and the unbroken run of 20
    // characters turns into an ellipsis while the run of 15 stays. In the link, what stands
    // between the scheme and the @ is hidden, but host and port remain.
    const Case cases[] = {
        {Event::connected("fi", 42), "подключено: fi, 42 мс"},
        {Event::failed("timeout\nat abcdefghij0123456789 and abcdefghij01234"),
         "не вышло: timeout at … and abcdefghij01234"},
        {Event::serverPicked(" \tНидерланды 2\u00A0"), "выбран сервер: Нидерланды 2"},
        {Event::profileRefreshed(true), "настройка обновлена"},
        {Event::profileRefreshed(false), "настройку обновить не вышло"},
        {Event::note("vless://0f1e2d3c-aaaa-bbbb-cccc-1234567890ab@h.test:443"),
         "vless://…@h.test:443"},
        {Event::note("\n\nline\n"), "line"},
        {Event::started(), "нажали включить"},
        {Event::stopped(), "выключено"},
        {Event::noNetwork(), "телефон не в интернете"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConnectionJournal::describe(c.event), QString::fromUtf8(c.line));
}

TEST(ConnectionJournal, LongTextsAreCutToOneHundredSixtyCharacters) {
    QString text;
    // 300 characters are cut to 160, which is 53 groups of three plus one, so the line ends in "a"
    // and no trailing space is left to trim.
    for (int i = 0; i < 100; ++i) text += QStringLiteral("ab ");
    const QString line = ConnectionJournal::describe(Event::note(text));
    EXPECT_EQ(line, text.left(160));

    // Characters are what a user sees: a flag is one.
    QString flags;
    // A flag is two code points of two UTF-16 units each, so 160 flags are 640 QChars, which is
    // what left() counts. The prefix is not part of the 160.
    for (int i = 0; i < 170; ++i) flags += QStringLiteral("🇷🇺");
    const QString flagLine = ConnectionJournal::describe(Event::failed(flags));
    EXPECT_EQ(flagLine, QStringLiteral("не вышло: ") + flags.left(160 * 4));
}

TEST(ConnectionJournal, KeepsTheLastEntriesUpToItsLimit) {
    // A limit below one is raised to one, so the second event pushes out the first.
    for (int limit : {0, -5}) {
        ConnectionJournal journal(limit);
        EXPECT_EQ(journal.limit(), 1);
        journal.add(Event::started(), at(0));
        journal.add(Event::stopped(), at(1));
        EXPECT_EQ(journal.all(), (QList<ConnectionJournal::Entry>{{at(1), "выключено"}}));
    }
    ConnectionJournal journal(3);
    for (int i = 0; i < 5; ++i) journal.add(Event::note(QString::number(i)), at(i));
    EXPECT_EQ(texts(journal), (QStringList{"2", "3", "4"}));
    EXPECT_EQ(journal.all().front().at, at(2));

    journal.clear();
    EXPECT_TRUE(journal.all().isEmpty());
    // Four entries after clear() pass the limit again, so a position left over from before
    // clearing would show as a wrong order.
    for (int i = 0; i < 4; ++i) journal.add(Event::note(QString::number(i)), at(i));
    EXPECT_EQ(texts(journal), (QStringList{"1", "2", "3"}));
}

TEST(ConnectionJournal, SharedJournalKeepsTwoHundred) {
    EXPECT_EQ(ConnectionJournal::shared().limit(), 200);
    EXPECT_EQ(&ConnectionJournal::shared(), &ConnectionJournal::shared());
}

TEST(ConnectionJournal, ShareLayout) {
    // Entries are stored in UTC and shown in the zone given: 06:09 becomes 09:09 in Moscow, three
    // hours ahead.
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const QTimeZone moscow("Europe/Moscow");
    ConnectionJournal journal(10);

    const QString empty = journal.share(identity(), at(30), moscow, russian);
    EXPECT_EQ(
        empty.split(u'\n'),
        (QStringList{"Веск, журнал подключения", "снят: 14 дек. 2026 г., 09:09",
                     "приложение: Vesk/1.2 (linux; test) core/26.9.9", "", "событий пока нет"}));
    EXPECT_FALSE(empty.endsWith(u'\n'));

    journal.add(Event::started(), at(1));
    journal.add(Event::connected("de", 180), at(2));
    const QStringList lines = journal.share(identity(), at(30), moscow, russian).split(u'\n');
    // The header takes four lines, the blank one included, so two events make six and the first
    // stands at index 4.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[4], "09:09:01  нажали включить");
    EXPECT_EQ(lines[5], "09:09:02  подключено: de, 180 мс");

    // Only dates and times follow the locale; the labels stay Russian.
    const QStringList english = journal
                                    .share(identity(), at(30), QTimeZone::utc(),
                                           QLocale(QLocale::English, QLocale::UnitedStates))
                                    .split(u'\n');
    EXPECT_EQ(english[1], "снят: Dec 14, 2026, 6:09 AM");
    EXPECT_EQ(english[4], "6:09:01 AM  нажали включить");
}

TEST(ConnectionJournal, ConcurrentAddsLoseNothingAndStayWithinTheLimit) {
    constexpr int threads = 8;
    constexpr int perThread = 250;
    // The first limit, 8 × 250 = 2000, has room for everything, so a lost entry shows in the
    // count. The second, 100, forces dropping while threads are still adding.
    for (int limit : {threads * perThread, 100}) {
        ConnectionJournal journal(limit);
        std::atomic<bool> done{false};
        std::atomic<bool> overLimit{false};
        std::thread reader([&] {
            while (!done)
                if (journal.all().size() > limit) overLimit = true;
        });
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t)
            writers.emplace_back([&journal, t] {
                for (int i = 0; i < perThread; ++i)
                    journal.add(Event::note(QStringLiteral("%1-%2").arg(t).arg(i)), at(0));
            });
        for (std::thread& writer : writers) writer.join();
        // Set only after the writers are joined, so the reader watches the limit during all the
        // adds; it must be joined before the journal it refers to goes out of scope.
        done = true;
        reader.join();
        EXPECT_FALSE(overLimit);
        const QStringList all = texts(journal);
        EXPECT_EQ(all.size(), std::min(limit, threads * perThread));
        if (limit == threads * perThread) {
            EXPECT_EQ(QSet<QString>(all.cbegin(), all.cend()).size(), threads * perThread);
        }
        // Each writer's entries stay in its order.
        QMap<QString, int> lastOf;
        // A text such as "3-17" is writer 3, entry 17. Starting from -1 lets entry 0 pass, and
        // numbers must then rise for each writer, even where older ones were dropped.
        for (const QString& text : all) {
            const QStringList parts = text.split(u'-');
            EXPECT_LT(lastOf.value(parts[0], -1), parts[1].toInt());
            lastOf[parts[0]] = parts[1].toInt();
        }
    }
}

TEST(ConnectionJournal, EventEquality) {
    EXPECT_EQ(Event::connected("a", 1), Event::connected("a", 1));
    EXPECT_NE(Event::connected("a", 1), Event::connected("a", 2));
    // The same text in another kind of event is not equal.
    EXPECT_NE(Event::failed("x"), Event::note("x"));
    EXPECT_EQ(Event::started(), Event::started());
    EXPECT_NE(Event::started(), Event::stopped());
}

// The values are spelled out so that changing a constant fails here; the group name is also the
// folder name that the store tests expect on disk.
TEST(KitConstants, Values) {
    EXPECT_EQ(QueltCore::dataFormatVersion, 1);
    EXPECT_EQ(QueltCore::appGroup, u"group.app.quelt.mobile");
    EXPECT_EQ(QueltCore::todayWidgetKind, u"app.quelt.mobile.today");
    EXPECT_EQ(QueltCore::connectionControlKind, u"app.quelt.mobile.connection");
    EXPECT_EQ(AppBrand::name(), "Веск");
}
