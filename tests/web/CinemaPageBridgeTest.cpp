// What the cinema page asks of the application: its dialogs, its bridge
// (setup links, follows, push calls, the connection button, its storage),
// and no message from any other origin.
#include "CinemaWindowFixture.h"

#include "TestSupport.h"

#include <QJsonObject>

namespace vesk::test::cinema {
namespace {

// The page's own dialogs: one "OK" for a message, "OK" and "Отмена" for a
// question and for a prompt, whose field holds the page's default text.
TEST_F(CinemaWindow, PageDialogsAnswerWithOK) {
    struct Case {
        const char* name;
        const char* call;
        QStringList buttons;
        int press;
        const char* answer;
    };
    const Case cases[] = {
        {"alert", "alert('Сохранено')", {u"OK"_s}, 0, "undefined"},
        {"confirm, OK", "confirm('Удалить?')", {u"OK"_s, u"Отмена"_s}, 0, "true"},
        {"confirm, cancel", "confirm('Удалить?')", {u"OK"_s, u"Отмена"_s}, 1, "false"},
        {"prompt, OK", "prompt('Имя?','Вася')", {u"OK"_s, u"Отмена"_s}, 0, "Вася"},
        {"prompt, cancel", "prompt('Имя?','Вася')", {u"OK"_s, u"Отмена"_s}, 1, "null"},
    };
    auto c = make(page(u"/"_s));
    ASSERT_TRUE(waitFor([&] { return c->pageShown(); }));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        eval(*c, u"window.answer='none';setTimeout(function(){window.answer=String("_s +
                     QString::fromUtf8(k.call) + u")},0);1"_s);
        ASSERT_TRUE(waitFor([&] { return !alerts().isEmpty(); }));
        QDialog* dialog = alerts().first();
        EXPECT_EQ(alertButtons(dialog), k.buttons);
        dialog->findChild<QPushButton*>(u"button%1"_s.arg(k.press))->click();
        EXPECT_TRUE(waitFor([&] {
            return eval(*c, u"window.answer"_s) == QString::fromUtf8(k.answer);
        })) << eval(*c, u"window.answer"_s).toStdString();
    }
}

TEST_F(CinemaWindow, PageBridge) {
    auto c = make(page(u"/"_s));
    const QStringList& links = events.links;
    const QList<bool>& follows = events.follows;
    const QList<QRectF>& buttons = events.buttons;
    const QStringList& operations = events.operations;
    QString& answer = events.pushAnswer;
    ASSERT_TRUE(waitFor([&] { return c->pageShown(); }));

    // A setup link in the address hash, then in the entry form.
    eval(*c, u"location.hash='#link='+encodeURIComponent('https://sub.example/a b')"_s);
    ASSERT_TRUE(waitFor([&] { return links.size() == 1; }));
    EXPECT_EQ(links.first(), u"https://sub.example/a b"_s);
    eval(*c, u"location.hash='#link='"_s);
    eval(*c, u"document.querySelector('.entry-form').requestSubmit()"_s);
    ASSERT_TRUE(waitFor([&] { return links.size() == 2; }));
    EXPECT_EQ(links.last(), u" https://sub.example/abc"_s);

    // Follows: a POST reports, a GET does not; the query is cut off first.
    eval(*c,
         u"fetch('/api/follow?x=1',{method:'POST',body:JSON.stringify({on:true})});"
         "fetch('/api/follow');fetch('/api/follow',{method:'POST',body:''})"_s);
    ASSERT_TRUE(waitFor([&] { return follows.size() == 2; }));
    EXPECT_EQ(follows, (QList<bool>{true, false}));

    // Push calls never reach the network.
    eval(*c,
         u"window.pushAnswer='';fetch('/api/push/subscribe',{method:'POST'}).then(r=>r.json())"
         ".then(j=>{window.pushAnswer=JSON.stringify(j)})"_s);
    ASSERT_TRUE(waitFor([&] { return eval(*c, u"window.pushAnswer"_s) == u"{\"ok\":true}"; }));
    EXPECT_FALSE(shared().site->seen.contains("POST /api/push/subscribe"));

    // Permission states follow the answers.
    EXPECT_EQ(eval(*c, u"Notification.permission"_s), u"default"_s);
    eval(*c, u"Notification.requestPermission().then(p=>{window.perm=p})"_s);
    ASSERT_TRUE(waitFor([&] { return eval(*c, u"window.perm"_s) == u"granted"; }));
    answer = u"denied"_s;
    eval(*c,
         u"navigator.serviceWorker.ready.then(r=>r.pushManager.subscribe()).then(()=>{window.sub='"
         u"yes'},"
         "e=>{window.sub=e.message})"_s);
    ASSERT_TRUE(waitFor([&] { return eval(*c, u"window.sub"_s) == u"denied"; }));
    EXPECT_EQ(eval(*c, u"Notification.permission"_s), u"denied"_s);
    answer = u"off"_s;
    eval(
        *c,
        u"navigator.serviceWorker.ready.then(r=>r.pushManager.getSubscription()).then(s=>{window.got=String(s)})"_s);
    ASSERT_TRUE(waitFor([&] { return eval(*c, u"window.got"_s) == u"null"; }));
    EXPECT_EQ(eval(*c, u"Notification.permission"_s), u"default"_s);
    EXPECT_EQ(operations, (QStringList{u"enable"_s, u"enable"_s, u"state"_s}));

    // The connection button, at zoom 1.25.
    c->setPageZoom(1.25);
    eval(*c, u"document.querySelector('.side-conn').click()"_s);
    ASSERT_TRUE(waitFor([&] { return buttons.size() == 1; }));
    EXPECT_EQ(buttons.first(), QRectF(125, 75, 50, 25));
    bool clicked = false;
    bool answered = false;
    c->showConnectionFromPage([&](bool ok) {
        clicked = ok;
        answered = true;
    });
    ASSERT_TRUE(waitFor([&] { return answered; }));
    EXPECT_TRUE(clicked);
    EXPECT_EQ(buttons.size(), 2);

    // An embedded frame gets no handlers of its own and cannot post.
    EXPECT_EQ(eval(*c, u"typeof document.getElementById('frame').contentWindow.webkit"_s),
              u"undefined"_s);

    // The page's storage is cleared on request.
    eval(*c, u"localStorage.setItem('k','v')"_s);
    quelt::test::run(c->clearPageStorage());
    EXPECT_EQ(eval(*c, u"String(localStorage.getItem('k'))"_s), u"null"_s);
}

TEST_F(CinemaWindow, MessagesFromAnyOtherOriginAreRefused) {
    // The view shows a cinema page; what counts is the sender's origin.
    auto c = make(page(u"/feed"_s));
    ASSERT_TRUE(waitFor([&] { return c->pageShown(); }));
    const QStringList& links = events.links;
    const QStringList& operations = events.operations;
    const QString home = page(u"/"_s).adjusted(QUrl::RemovePath).toString();
    const QString refusedOrigins[] = {
        u"https://ads.test"_s,
        u"null"_s,
        u""_s,
        u"http://"_s + page(u"/"_s).host(),
        home + u":8443"_s,
        home + u"/feed"_s,
        u"https://user@"_s + page(u"/"_s).host(),
    };
    for (const QString& origin : refusedOrigins) {
        c->handleMessage(origin, QJsonObject{{u"t"_s, u"link"_s}, {u"v"_s, u"https://x"_s}});
        QString reply;
        c->handlePush(origin, QJsonObject{{u"op"_s, u"enable"_s}},
                      [&](const QString& text) { reply = text; });
        EXPECT_EQ(reply, u"off"_s) << origin.toStdString();
    }
    EXPECT_TRUE(links.isEmpty());
    EXPECT_TRUE(operations.isEmpty());

    c->handleMessage(home, QJsonObject{{u"t"_s, u"link"_s}, {u"v"_s, u"https://x"_s}});
    EXPECT_EQ(links, QStringList{u"https://x"_s});

    // The page's own scripts never see the channel: only the application's
    // relay holds it.
    EXPECT_EQ(eval(*c, u"typeof qt"_s), u"undefined"_s);
}

}  // namespace
}  // namespace vesk::test::cinema
