// Any program on the session bus may call the tray item and its menu
// (com.canonical.dbusmenu), with lists as long as a message holds and
// numbers at the integers' ends. Each hostile call is answered (with
// InvalidArgs where there is nothing to answer about), its answer is as
// small as the menu, the owner hears of it once, and afterwards the item is
// still in the tray and a click still opens the popover on the screen.
#include "tray/ConnectionUI.h"

#include "TrayOnBus.h"

#include "systray/DBusMenuExporter.h"
#include "systray/LinuxStatusItem.h"
#include "systray/StatusNotifierItem.h"
#include "tray/PopoverPlacement.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QWidget>

#include <climits>

using namespace vesk;
using namespace Qt::StringLiterals;
using platform::DBusMenuExporter;

namespace {

constexpr int millionIds = 1'000'000;
constexpr int manyEvents = 200'000;
// A call the item never answers fails here, before the bus's own default
// wait of 25 s. A long list takes a quiet machine a second or two to carry
// over the bus, both ends in this process (bench/app/TrayMenuBench.cpp
// measures each call); a busy one running other tests, several times that.
constexpr int answerWithinMs = 20000;

class TrayMenuHostileCalls : public test::TrayOnBus {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TrayOnBus::SetUp());
        ASSERT_TRUE(parts.addSetup());
        ASSERT_TRUE(panel.start());
        startProgram(u"hostile-program"_s, [this] { ++quits; });
        service = itemInTray(panel);
        ASSERT_FALSE(service.isEmpty()) << "the item is not in the tray";
        caller = bus.connection(u"hostile-caller"_s);
    }

    // The call's answer, or the bus's NoReply once answerWithinMs passed.
    QDBusMessage hostileCall(const QString& path, const QString& interface, const QString& method,
                             const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
        call.setArguments(arguments);
        QDBusPendingCall pending = caller.asyncCall(call, answerWithinMs);
        quelt::test::waitFor([&] { return pending.isFinished(); }, answerWithinMs * 3);
        return pending.reply();
    }
    QDBusMessage menuCall(const QString& method, const QVariantList& arguments) {
        return hostileCall(u"/MenuBar"_s, u"com.canonical.dbusmenu"_s, method, arguments);
    }
    QDBusMessage itemCall(const QString& method, const QVariantList& arguments) {
        return hostileCall(u"/StatusNotifierItem"_s, u"org.kde.StatusNotifierItem"_s, method,
                           arguments);
    }
    // The ids of the entries a GetGroupProperties answer carries.
    static QList<int> entriesOf(const QDBusMessage& reply) {
        QList<DBusMenuExporter::ItemProperties> items;
        if (!reply.arguments().isEmpty()) reply.arguments().first().value<QDBusArgument>() >> items;
        QList<int> ids;
        for (const auto& item : std::as_const(items)) ids.append(item.id);
        return ids;
    }

    test::TrayPanel panel{bus.address, u"hostile-panel"_s};
    QString service;
    QDBusConnection caller{QString()};
    int quits = 0;
};

QVariant menuEvents(int count, int id, const QString& eventId) {
    DBusMenuExporter::registerTypes();
    QList<DBusMenuExporter::MenuEvent> list(
        count, DBusMenuExporter::MenuEvent{id, eventId, QDBusVariant(QString()), 0u});
    return QVariant::fromValue(list);
}

QString errorName(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ErrorMessage ? reply.errorName() : QString();
}

const QString invalidArgs = u"org.freedesktop.DBus.Error.InvalidArgs"_s;

}  // namespace

TEST_F(TrayMenuHostileCalls, LongListsAreAnsweredAtTheMenusSize) {
    // The menu: the root and its seven entries (the quit entry is the last).
    const QDBusMessage all =
        menuCall(u"GetGroupProperties"_s, {QVariant::fromValue(QList<int>()), QStringList()});
    ASSERT_EQ(all.type(), QDBusMessage::ReplyMessage) << all.errorMessage().toStdString();
    const QList<int> menu = entriesOf(all);
    ASSERT_EQ(menu, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    const int quitEntry = 7;

    // A million copies of one id: one entry.
    QDBusMessage reply = menuCall(u"GetGroupProperties"_s,
                                  {QVariant::fromValue(QList<int>(millionIds, 1)), QStringList()});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(entriesOf(reply), QList<int>{1});

    // A million different ids: the entries that exist, each once.
    QList<int> ids(millionIds);
    for (int i = 0; i < millionIds; ++i) ids[i] = millionIds / 2 - i;
    reply = menuCall(u"GetGroupProperties"_s, {QVariant::fromValue(ids), QStringList()});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    QList<int> got = entriesOf(reply);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, menu);

    // A million property names, mostly unknown: the label, once.
    QStringList names(millionIds, u"x-junk"_s);
    names[millionIds / 2] = u"label"_s;
    reply = menuCall(u"GetGroupProperties"_s, {QVariant::fromValue(QList<int>{1}), names});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    QList<DBusMenuExporter::ItemProperties> items;
    reply.arguments().first().value<QDBusArgument>() >> items;
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().properties.keys(), QStringList{u"label"_s});

    // A million openings of the root in one call: the owner brings the menu
    // up to date once.
    QSignalSpy openings(status, &platform::StatusItem::menuAboutToShow);
    QList<int> idErrors;
    reply = menuCall(u"AboutToShowGroup"_s, {QVariant::fromValue(QList<int>(millionIds, 0))});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(openings.count(), 1);
    ASSERT_EQ(reply.arguments().size(), 2);
    EXPECT_TRUE(qdbus_cast<QList<int>>(reply.arguments().at(1)).isEmpty()) << "no id unknown";

    // A million ids of which only the root is known: the unknown ones are
    // reported, a few.
    for (int i = 0; i < millionIds; ++i) ids[i] = 1000 + i;
    ids[0] = 0;
    reply = menuCall(u"AboutToShowGroup"_s, {QVariant::fromValue(ids)});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    idErrors = qdbus_cast<QList<int>>(reply.arguments().value(1));
    EXPECT_FALSE(idErrors.isEmpty());
    EXPECT_LE(idErrors.size(), DBusMenuExporter::reportedErrors);
    EXPECT_EQ(openings.count(), 2);

    // 200,000 clicks on the quit entry in one group: one click.
    reply = menuCall(u"EventGroup"_s, {menuEvents(manyEvents, quitEntry, u"clicked"_s)});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    ASSERT_TRUE(quelt::test::waitFor([&] { return quits >= 1; }, 30000));
    quelt::test::settle();
    EXPECT_EQ(quits, 1);
    // 200,000 openings: one.
    reply = menuCall(u"EventGroup"_s, {menuEvents(manyEvents, 0, u"opened"_s)});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(openings.count(), 3);
}

// A call about an entry or a property that is not there: InvalidArgs at
// once, never a caller left waiting.
TEST_F(TrayMenuHostileCalls, CallsAboutNothingAreRefused) {
    const struct {
        const char* name;
        const char* method;
        QVariantList arguments;
    } rows[] = {
        {"GetProperty of an unknown id", "GetProperty", {99, u"label"_s}},
        {"GetProperty of a negative id", "GetProperty", {INT_MIN, u"label"_s}},
        {"GetProperty of an unknown property", "GetProperty", {1, u"x-nothing"_s}},
        {"GetProperty of a property the entry lacks", "GetProperty", {3, u"label"_s}},
        {"GetLayout under an unknown entry", "GetLayout", {INT_MAX, -1, QStringList()}},
        {"Event on an unknown entry",
         "Event",
         {42, u"clicked"_s, QVariant::fromValue(QDBusVariant(QString())), 0u}},
        {"AboutToShow of an unknown entry", "AboutToShow", {-1}},
        {"AboutToShowGroup of a million unknown ids",
         "AboutToShowGroup",
         {QVariant::fromValue(QList<int>(millionIds, 77))}},
        {"EventGroup of 200,000 events on unknown entries",
         "EventGroup",
         {menuEvents(manyEvents, -3, u"clicked"_s)}},
    };
    for (const auto& row : rows) {
        const QDBusMessage reply = menuCall(QString::fromLatin1(row.method), row.arguments);
        EXPECT_EQ(errorName(reply), invalidArgs)
            << row.name << ": " << reply.errorMessage().toStdString();
    }
    // A known property of a known entry still comes.
    const QDBusMessage label = menuCall(u"GetProperty"_s, {1, u"label"_s});
    ASSERT_EQ(label.type(), QDBusMessage::ReplyMessage);
    EXPECT_FALSE(label.arguments().first().value<QDBusVariant>().variant().toString().isEmpty());
    EXPECT_EQ(quits, 0);
}

// Clicks at the integers' ends: the popover opens on the screen, and a
// second click closes it. Then the item is still in the tray and an
// ordinary click opens the popover by it.
TEST_F(TrayMenuHostileCalls, ClicksAtTheIntegersEndsPlaceThePopoverOnTheScreen) {
    const QPoint points[] = {{INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}, {INT_MAX, INT_MIN},
                             {INT_MIN, INT_MAX}, {0, INT_MAX},       {INT_MIN, 0}};
    for (const QPoint at : points) {
        SCOPED_TRACE(testing::Message() << at.x() << ", " << at.y());
        QDBusMessage reply = itemCall(u"Activate"_s, {at.x(), at.y()});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        ASSERT_TRUE(quelt::test::waitFor([&] { return ui->isShown(); }, 30000));
        EXPECT_TRUE(screen.contains(ui->placement()))
            << ui->placement().x() << "," << ui->placement().y();
        reply = itemCall(u"Activate"_s, {at.x(), at.y()});
        ASSERT_TRUE(quelt::test::waitFor([&] { return !ui->isShown(); }, 30000));
        // The context menu asked for at such a point is no fault either.
        reply = itemCall(u"ContextMenu"_s, {at.x(), at.y()});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        for (QWidget* popup = QApplication::activePopupWidget(); popup;
             popup = QApplication::activePopupWidget())
            popup->close();
    }
    EXPECT_TRUE(panel.items().contains(service));
    const QPoint click(640, 6);
    itemCall(u"Activate"_s, {click.x(), click.y()});
    ASSERT_TRUE(quelt::test::waitFor([&] { return ui->isShown(); }, 30000));
    EXPECT_EQ(ui->placement().top(), click.y() + 1 + PopoverPlacement::gap);
}
