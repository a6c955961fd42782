// The tray program's owner and the web helper together, as the user has
// them: the owner runs over fakes of its models, its windows are the real
// ones in the real helper, on a display of the test's own where the test
// clicks, types and closes windows as the user does.
#include "../app/DelegateRig.h"
#include "HelperRig.h"

#include "desktop/SettingsKeys.h"
#include "remote/RemoteBoosterWindow.h"
#include "remote/RemoteCinema.h"
#include "shell/SingleInstance.h"
#include "site/Site.h"

#include "base/JsonSettings.h"

#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <X11/keysym.h>

#include <algorithm>
#include <limits>

using namespace vesk;
using namespace vesk::test;
using namespace Qt::StringLiterals;
using Phase = AppConnection::PhaseKind;

namespace {

// A page of the site with a file to download and the page's own record of
// the keys it got.
const char* const sitePage = R"html(<!doctype html><html><head><title>Лента</title></head>
<body style="margin:0">
<a id="file" href="/film.bin" style="position:absolute;left:40px;top:40px;width:200px;height:60px;display:block">file</a>
<a id="setup" href="quelt://add?url=https%3A%2F%2Fa.test%2Fsub%2F1" style="position:absolute;left:40px;top:140px;width:200px;height:60px;display:block">setup</a>
<script>window.keys=[];addEventListener('keydown',function(e){keys.push(e.key)})</script>
</body></html>)html";

// The pixels of two pictures of one size that differ by more than the
// drawing's own rounding (a picture of another size differs everywhere).
int differing(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return std::numeric_limits<int>::max();
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int delta =
                std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q))});
            if (delta > 16) ++count;
        }
    }
    return count;
}

CinemaSite::Reply titled(const char* title) {
    return {QByteArray("<!doctype html><title>") + title + "</title><p>" + title + "</p>"};
}

// The owner over fakes, with its cinema and booster windows in the helper.
class HelperOwnerTest : public ::testing::Test, public DelegateRig {
protected:
    explicit HelperOwnerTest() : rig(HelperRig::Screen::own) {}

    void SetUp() override {
        ASSERT_EQ(rig.display->failure(), QString());
        rig.site.pages["/"] = [](const QByteArray&, const QByteArray&) {
            return CinemaSite::Reply{sitePage};
        };
        for (const char* path : {"/feed", "/calendar"})
            rig.site.pages[path] = [path](const QByteArray&, const QByteArray&) {
                return titled(path + 1);
            };
        // The program's settings are one file, in the data folder the
        // helper shares with it.
        QDir().mkpath(rig.dataFolder());
        defaults = std::shared_ptr<QSettings>(
            quelt::JsonSettings::open(rig.dataFolder() + u"/defaults.json"_s));
        prepareConnection = [](FakeConnection& c) {
            c.needsSetup_ = false;
            c.phase_ = Phase::off;
        };
        helper = &rig.startProgram(told);
        adjustParts = [this](AppDelegate::Parts& p) {
            p.cinema = [this](const QUrl& start) -> std::unique_ptr<CinemaHost> {
                return std::make_unique<RemoteCinema>(*helper, start);
            };
            p.boosterWindow = [this](BoosterModel& model) -> std::unique_ptr<BoosterHost> {
                return std::make_unique<RemoteBoosterWindow>(*helper, model, defaults.get());
            };
            p.windowCommands = [this](std::function<void(const QString&, const QVariant&)> run) {
                QObject::connect(helper, &WebHelper::commandChosen, helper, run);
            };
        };
    }
    void TearDown() override { tearDown(); }

    CinemaHost* shown() { return delegate ? delegate->cinema() : nullptr; }

    static QVariant evaluate(CinemaHost& cinema, const QString& script) {
        std::optional<QVariant> result;
        cinema.runJavaScript(script, [&](const QVariant& value) { result = value; });
        waitFor([&] { return result.has_value(); });
        return result.value_or(QVariant(u"no answer"_s));
    }
    // The cinema shows `path` of the site, at `zoom`.
    bool showsAt(const QString& path, double zoom) {
        return waitFor([&] {
            CinemaHost* cinema = shown();
            return cinema && evaluate(*cinema, u"location.pathname"_s) == path &&
                   qAbs(evaluate(*cinema, u"window.devicePixelRatio"_s).toDouble() - zoom) < 0.01;
        });
    }
    // The helper's one shown window on the display.
    unsigned long cinemaWindow() {
        unsigned long found = 0;
        waitFor([&] { return (found = rig.display->window(helper->processId())) != 0; });
        return found;
    }
    // Where the page's element `id` is, in the window.
    QPoint inWindow(CinemaHost& cinema, unsigned long window, const QString& id) {
        const QStringList box =
            evaluate(cinema,
                     u"(function(){var r=document.getElementById('%1').getBoundingClientRect();"
                     u"return [r.x+r.width/2,r.y+r.height/2,innerHeight].join(',')})()"_s.arg(id))
                .toString()
                .split(u',');
        if (box.size() != 3) return {};
        // The page sits under the window's menu bar.
        const int bar = rig.display->geometry(window).height() - box.at(2).toInt();
        return QPoint(box.at(0).toInt(), bar + box.at(1).toInt());
    }

    // The site's film (/film.bin, 256 KiB), served as a download that the
    // site holds open until the test lets it go; its bytes.
    QByteArray serveFilmSlowly() {
        const QByteArray film(256 * 1024, 'f');
        rig.site.pages["/film.bin"] = [film](const QByteArray&, const QByteArray&) {
            CinemaSite::Reply reply{film, "application/octet-stream"};
            reply.headers.append(qMakePair(QByteArray("Content-Disposition"),
                                           QByteArray("attachment; filename=\"film.bin\"")));
            reply.hold = true;
            return reply;
        };
        return film;
    }

    HelperRig rig;
    SiteCookies told;
    WebHelper* helper = nullptr;
};

// The zoom and the page the user last had in the cinema are the next
// cinema's, in the same run of the program: the program owns both settings,
// and the helper tells it what the user chose.
TEST_F(HelperOwnerTest, TheNextCinemaHasTheZoomAndPageChosenInTheHelper) {
    defaults->setValue(QString(SettingsKeys::pageZoom), 1.25);
    defaults->setValue(QString(SettingsKeys::lastPage),
                       Site::home().resolved(QUrl(u"/feed"_s)).toString());
    defaults->sync();
    launch();
    ASSERT_TRUE(showsAt(u"/feed"_s, 1.25)) << "the stored page and zoom";
    ASSERT_TRUE(waitFor([&] { return shown()->isFocused(); }));

    EXPECT_TRUE(delegate->perform(u"veskZoomIn:"_s));
    EXPECT_TRUE(delegate->perform(u"veskGo:"_s, u"/calendar"_s));
    ASSERT_TRUE(showsAt(u"/calendar"_s, 1.5));

    // The user closes the window; the helper ends with its last window.
    rig.display->close(cinemaWindow());
    ASSERT_TRUE(waitFor([&] { return shown() == nullptr && !helper->isRunning(); }));

    delegate->showCinema();
    EXPECT_TRUE(showsAt(u"/calendar"_s, 1.5));
}

// The user closes the helper's last window and at once asks for it again:
// the window opens, although the helper was ending as the request left.
TEST_F(HelperOwnerTest, AWindowAskedForAsTheLastOneClosesStillOpens) {
    launch();
    ASSERT_TRUE(showsAt(u"/"_s, 1.0));
    // Asks for the window again right after the program has taken its
    // close in (the window's own handler runs first).
    const auto reopenOn = [this]<class News>(void (WebHelper::*news)(const News&),
                                             HelperWire::Kind closed,
                                             std::function<void()> reopen) {
        return QObject::connect(helper, news, helper, [closed, reopen](const News& message) {
            if (HelperWire::kindOf(message) == closed)
                QMetaObject::invokeMethod(qApp, reopen, Qt::QueuedConnection);
        });
    };
    QMetaObject::Connection again = reopenOn(&WebHelper::cinemaNews, HelperWire::Kind::cinemaClosed,
                                             [this] { delegate->showCinema(); });
    rig.display->close(cinemaWindow());
    ASSERT_TRUE(showsAt(u"/"_s, 1.0)) << "the cinema asked for as it closed";
    QObject::disconnect(again);

    // The booster, the helper's only window, likewise.
    rig.display->close(cinemaWindow());
    ASSERT_TRUE(waitFor([&] { return shown() == nullptr && !helper->isRunning(); }));
    int boosterShown = 0;
    QObject::connect(helper, &WebHelper::boosterNews, helper,
                     [&](const HelperWire::BoosterNews& message) {
                         if (HelperWire::kindOf(message) == HelperWire::Kind::boosterShown)
                             ++boosterShown;
                     });
    delegate->showBooster();
    ASSERT_TRUE(waitFor([&] { return boosterShown == 1; }));
    again = reopenOn(&WebHelper::boosterNews, HelperWire::Kind::boosterClosed,
                     [this] { delegate->showBooster(); });
    rig.display->close(cinemaWindow());
    EXPECT_TRUE(waitFor([&] { return boosterShown == 2 && delegate->boosterWindow()->isShown(); }))
        << "the booster asked for as it closed";
}

// The helper's menu bar and keys show and run the program's own commands as
// the program validates them: after Ctrl+K connects, the menu's connection
// item reads "Отключить" at once, not after the next change of focus.
TEST_F(HelperOwnerTest, TheConnectionItemIsRetitledRightAfterCtrlK) {
    launch();
    ASSERT_TRUE(showsAt(u"/"_s, 1.0));
    unsigned long window = cinemaWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(waitFor([&] { return shown()->isFocused(); }));
    int toggles = 0;
    conn->onToggle = [&] {
        ++toggles;
        conn->phase_ = Phase::starting;
        conn->booster.announce();
    };

    // The menu "Связь", as the user opens it in the window's menu bar: the
    // fifth title along the bar.
    const int bar =
        rig.display->geometry(window).height() - evaluate(*shown(), u"innerHeight"_s).toInt();
    ASSERT_GT(bar, 0);
    const QImage strip = rig.display->grab(window, QRect(0, 0, 600, bar));
    const QRgb ground = strip.pixel(strip.width() - 1, bar / 2);
    QList<std::pair<int, int>> titles;  // first and last column of each
    for (int x = 0, gap = 100; x < strip.width(); ++x) {
        bool ink = false;
        for (int y = 2; y < bar - 2 && !ink; ++y) ink = strip.pixel(x, y) != ground;
        if (!ink) {
            ++gap;
            continue;
        }
        if (gap > 8)
            titles.append({x, x});
        else
            titles.last().second = x;
        gap = 0;
    }
    ASSERT_GE(titles.size(), 5) << "the menu bar's titles";
    const QPoint title((titles[4].first + titles[4].second) / 2, bar / 2);
    const QRect menuArea(titles[4].first - 10, bar, 320, 160);
    const QImage closedMenu = rig.display->grab(window, menuArea);
    // Everything the program told the helper before this has arrived.
    auto roundTrip = [&] { return evaluate(*shown(), u"6*7"_s).toInt() == 42; };
    // What the open menu shows, once it has stopped changing: the same
    // after each of three rounds in which the helper took in everything
    // sent to it before (its validation answers, its repaints).
    auto openMenu = [&] {
        rig.display->click(window, title);
        QImage last;
        int same = 0;
        const bool opened = waitFor([&] {
            if (!roundTrip()) return false;
            const QImage now = rig.display->grab(window, menuArea);
            same = now == last && now != closedMenu ? same + 1 : 0;
            last = now;
            return same >= 3;
        });
        // Its title again closes it.
        rig.display->click(window, title);
        const bool closed =
            waitFor([&] { return rig.display->grab(window, menuArea) == closedMenu; });
        return opened && closed ? last : QImage();
    };
    const QImage before = openMenu();
    ASSERT_FALSE(before.isNull()) << "the menu did not open";
    rig.display->key(window, XK_k, true);
    ASSERT_TRUE(waitFor([&] { return toggles == 1; }));
    ASSERT_TRUE(roundTrip());
    const QImage after = openMenu();
    ASSERT_FALSE(after.isNull()) << "the menu did not open";
    // The key went to the program, not to the page.
    EXPECT_FALSE(evaluate(*shown(), u"keys.indexOf('k')>=0"_s).toBool());

    EXPECT_GT(differing(after, before), 50) << "the item still reads «Подключить»";

    // A new window is told the states as it opens: they were the same.
    rig.display->close(window);
    ASSERT_TRUE(waitFor([&] { return shown() == nullptr && !helper->isRunning(); }));
    delegate->showCinema();
    ASSERT_TRUE(showsAt(u"/"_s, 1.0));
    window = cinemaWindow();
    ASSERT_TRUE(waitFor([&] { return shown()->isFocused(); }));
    ASSERT_TRUE(roundTrip());
    EXPECT_EQ(differing(openMenu(), after), 0);
}

// A download the user started goes on after the cinema window closed: the
// helper stays until it has finished, then ends by itself.
TEST_F(HelperOwnerTest, ADownloadFinishesAfterItsWindowClosed) {
    const QByteArray film = serveFilmSlowly();
    launch();
    ASSERT_TRUE(showsAt(u"/"_s, 1.0));
    const unsigned long window = cinemaWindow();
    ASSERT_NE(window, 0u);
    rig.display->click(window, inWindow(*shown(), window, u"file"_s));
    ASSERT_TRUE(waitFor([&] { return rig.site.held() == 1; })) << "no download began";
    // The helper has taken it once its file is there.
    ASSERT_TRUE(waitFor([&] { return !QDir(rig.downloads()).isEmpty(); })) << "no file";

    QSignalSpy ended(helper, &WebHelper::ended);
    rig.display->close(window);
    ASSERT_TRUE(waitFor([&] { return shown() == nullptr; }));
    ASSERT_EQ(ended.count(), 0) << "the helper ended with the window";

    rig.site.finishHeld();
    const QString file = rig.downloads() + u"/film.bin"_s;
    ASSERT_TRUE(waitFor([&] { return QFileInfo(file).size() == film.size() || ended.count(); }));
    EXPECT_EQ(QFileInfo(file).size(), film.size());
    EXPECT_TRUE(waitFor([&] { return ended.count() == 1; })) << "the helper stays on";
}

// A setup link the user clicks in the page goes from the helper to the
// tray program, which offers it in the panel.
TEST_F(HelperOwnerTest, ASetupLinkClickedInThePageReachesThePanel) {
    launch();
    ASSERT_TRUE(showsAt(u"/"_s, 1.0));
    const unsigned long window = cinemaWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(ui->offered.isEmpty());
    rig.display->click(window, inWindow(*shown(), window, u"setup"_s));
    ASSERT_TRUE(waitFor([&] { return !ui->offered.isEmpty(); })) << "no link reached the tray";
    EXPECT_EQ(ui->offered, QStringList{u"quelt://add?url=https%3A%2F%2Fa.test%2Fsub%2F1"_s});
    EXPECT_EQ(evaluate(*shown(), u"location.pathname"_s), u"/"_s) << "the page stays";
}

// The user quits the program while a download runs: the helper does not
// hold on to it, but ends too, cancelling it, and leaves no piece of the
// file behind.
TEST_F(HelperOwnerTest, QuittingCancelsADownloadStillRunning) {
    serveFilmSlowly();
    launch();
    ASSERT_TRUE(showsAt(u"/"_s, 1.0));
    const unsigned long window = cinemaWindow();
    rig.display->click(window, inWindow(*shown(), window, u"file"_s));
    ASSERT_TRUE(waitFor([&] { return rig.site.held() == 1; })) << "no download began";
    ASSERT_TRUE(waitFor([&] { return !QDir(rig.downloads()).isEmpty(); })) << "no file";
    rig.display->close(window);
    ASSERT_TRUE(waitFor([&] { return shown() == nullptr; }));

    // The program ends: its helper with it, once it has cancelled (a helper
    // that stayed on would be killed, and leave the piece behind).
    tearDown();
    rig.endProgram();
    EXPECT_EQ(QDir(rig.downloads()).entryList(QDir::Files), QStringList());
}

// A second launch of the program brings forward what the user last had in
// front: with only the booster window shown, the booster, and no cinema.
TEST_F(HelperOwnerTest, ASecondLaunchWithOnlyTheBoosterShownBringsTheBooster) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    launch();
    ASSERT_TRUE(showsAt(u"/"_s, 1.0));
    const unsigned long cinema = cinemaWindow();
    int boosterShown = 0;
    QObject::connect(helper, &WebHelper::boosterNews, [&](const HelperWire::BoosterNews& message) {
        if (HelperWire::kindOf(message) == HelperWire::Kind::boosterShown) ++boosterShown;
    });
    delegate->showBooster();
    ASSERT_TRUE(waitFor([&] { return delegate->boosterWindow()->isShown(); }));
    rig.display->close(cinema);
    ASSERT_TRUE(waitFor([&] { return shown() == nullptr; }));
    const int shownBefore = boosterShown;

    // The program holds its name on the bus; the second launch hands its
    // (no) links to it and ends.
    SingleInstance first(bus);
    ASSERT_TRUE(first.claim(true));
    const QString name = QString::fromLatin1(SingleInstance::serviceName);
    ASSERT_TRUE(
        waitFor([&] { return bus.interface()->serviceOwner(name).value() == bus.baseService(); }));
    first.onOpen = [this](const QStringList& urls) { delegate->openedAgain(urls, false); };
    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start(QStringLiteral(VESK_PROGRAM), {});
    ASSERT_TRUE(waitFor([&] { return second.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(second.exitCode(), 0);

    EXPECT_TRUE(waitFor([&] { return boosterShown > shownBefore; })) << "the booster came forward";
    EXPECT_EQ(shown(), nullptr) << "the cinema was opened";
}

}  // namespace
