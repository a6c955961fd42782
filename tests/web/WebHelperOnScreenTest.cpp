// The helper's windows as a desktop shows them: on an X display of the
// test's own, each window read off the screen, both windows painted over
// one another and after either closes, the engine's GPU compositing on, and
// the cinema window fitted to a laptop's screen.
#include "WebHelperFixture.h"

#include "PrivateDisplay.h"
#include "ScopedEnvironment.h"
#include "ScreenPixels.h"

#include "remote/RemoteBoosterWindow.h"
#include "windows/WindowFrame.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <optional>
#include <string>

using namespace vesk;
using namespace vesk::test;
using namespace quelt::test;
using namespace Qt::StringLiterals;

namespace vesk::test::webhelper {

namespace {

const QString boosterTitle = u"Vesk — Ускоритель"_s;
const QString cinemaTitle = u"Лента"_s;
// The fake cinema page's colour, and the one a script gives it later:
// neither is a colour of the windows themselves.
const QColor cinemaPage(200, 80, 30);
const QColor cinemaRepainted(40, 160, 90);
// The booster page's gold (its buttons): the window's own colour, under
// the page, has none of it.
const QColor boosterGold(0xff, 0xc9, 0x40);

}  // namespace

// The helper as a desktop runs it: on an X display, here one of the test's
// own, each window read off the screen.
class WebHelperOnScreen : public WebHelperWeb {
protected:
    explicit WebHelperOnScreen(QSize screen = QSize(1280, 1024)) : display(screen) {}

    void SetUp() override {
        WebHelperWeb::SetUp();
        ASSERT_FALSE(display.name.isEmpty()) << "Xvfb did not start";
        ASSERT_TRUE(ScreenPixels::reachable(display.name));
        site->pages["/"] = [](const QByteArray&, const QByteArray&) {
            return CinemaSite::Reply{
                "<!doctype html><title>Лента</title>"
                "<body style=\"margin:0;background:rgb(200,80,30)\"><p>feed</p>"};
        };
        // The helper starts with the first window it is asked for, with
        // this environment.
        platform.set("xcb");
        screen.set(display.name);
        make();
    }
    void TearDown() override {
        WebHelperWeb::TearDown();
        platform.restore();
        screen.restore();
    }

    QImage grab(const QString& title) const { return ScreenPixels::grab(title, display.name); }
    // Waits until the window titled `title` shows `colour` over at least
    // `least` of what it shows. The booster's page carries its fonts and
    // pictures (some 5 MB): on a loaded machine its first paint takes a
    // while.
    bool shows(const QString& title, const QColor& colour, double least) const {
        return waitFor([&] { return ScreenPixels::painted(grab(title), colour, least); }, 90000);
    }
    // The booster page, not only the window's colour under it.
    bool boosterPainted() const { return shows(boosterTitle, boosterGold, 0.001); }
    std::string look(const QString& title, const QColor& colour) const {
        return ScreenPixels::describe(grab(title), colour) +
               "; shown: " + ScreenPixels::shownTitles(display.name).join(u", "_s).toStdString();
    }
    bool gone(const QString& title) const {
        return waitFor([&] { return !ScreenPixels::isShown(title, display.name); });
    }
    static void repaintCinema(CinemaHost& cinema) {
        evaluate(cinema, u"document.body.style.background='rgb(40,160,90)'"_s);
    }

    // A variable of the environment, put back as it was.
    struct Variable {
        const char* name;
        std::optional<QByteArray> was =
            qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        void set(const QByteArray& value) const { qputenv(name, value); }
        void restore() const {
            if (was)
                qputenv(name, *was);
            else
                qunsetenv(name);
        }
    };

    PrivateDisplay display;
    Variable platform{"QT_QPA_PLATFORM"};
    Variable screen{"DISPLAY"};
};

TEST_F(WebHelperOnScreen, TheBoosterOpenedOverTheCinemaIsPainted) {
    auto cinema = openCinema();
    ASSERT_TRUE(shows(cinemaTitle, cinemaPage, 0.5)) << look(cinemaTitle, cinemaPage);

    RemoteBoosterWindow booster(*helper, *model, defaults.get());
    booster.show();
    EXPECT_TRUE(boosterPainted()) << look(boosterTitle, boosterGold);

    // Both windows keep drawing: the cinema's edges around the booster
    // follow its page.
    repaintCinema(*cinema);
    EXPECT_TRUE(shows(cinemaTitle, cinemaRepainted, 0.02)) << look(cinemaTitle, cinemaRepainted);
    EXPECT_TRUE(boosterPainted()) << look(boosterTitle, boosterGold);
}

namespace {

// The command lines of the processes that descend from `root`, its web
// engine's among them.
QStringList descendantCommandLines(qint64 root) {
    QHash<qint64, qint64> parents;
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        QFile stat(u"/proc/%1/stat"_s.arg(entry));
        if (!numeric || !stat.open(QIODevice::ReadOnly)) continue;
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> after = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1) parents.insert(pid, after.at(1).toLongLong());
    }
    QStringList lines;
    for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
        qint64 up = it.value();
        while (up > 1 && up != root) up = parents.value(up, 0);
        if (up != root) continue;
        QFile commandLine(u"/proc/%1/cmdline"_s.arg(it.key()));
        if (commandLine.open(QIODevice::ReadOnly))
            lines.append(QString::fromUtf8(commandLine.readAll().replace('\0', ' ')));
    }
    return lines;
}

}  // namespace

// The booster page drawn by the web engine as `make run` starts it: no
// engine flags of the tests' own, so the GPU's compositing is on (under Xvfb
// its OpenGL is Mesa's llvmpipe), and the sandbox off as run.sh turns it off
// on a display of its own. The page is painted, read off the screen, and no
// process of the engine runs with the GPU turned off.
TEST_F(WebHelperOnScreen, TheBoosterIsPaintedByTheEngineAsMakeRunStartsIt) {
    quelt::test::ScopedEnvironment road;
    road.unset("QTWEBENGINE_CHROMIUM_FLAGS");
    road.set("QTWEBENGINE_DISABLE_SANDBOX", "1");
    RemoteBoosterWindow booster(*helper, *model, defaults.get());
    booster.show();
    EXPECT_TRUE(boosterPainted()) << look(boosterTitle, boosterGold);
    const QStringList engine = descendantCommandLines(helper->processId());
    EXPECT_FALSE(engine.isEmpty()) << "the web engine's processes";
    for (const QString& line : engine)
        EXPECT_FALSE(line.contains(u"--disable-gpu"_s)) << line.toStdString();
}

TEST_F(WebHelperOnScreen, TheCinemaOpenedOverTheBoosterLeavesItPainted) {
    RemoteBoosterWindow booster(*helper, *model, defaults.get());
    booster.show();
    ASSERT_TRUE(boosterPainted()) << look(boosterTitle, boosterGold);

    auto cinema = openCinema();
    EXPECT_TRUE(shows(cinemaTitle, cinemaPage, 0.5)) << look(cinemaTitle, cinemaPage);

    // Brought back to the front, the booster shows its page again.
    booster.show();
    EXPECT_TRUE(boosterPainted()) << look(boosterTitle, boosterGold);
}

TEST_F(WebHelperOnScreen, ClosingEitherWindowLeavesTheOtherPainted) {
    auto cinema = openCinema();
    ASSERT_TRUE(shows(cinemaTitle, cinemaPage, 0.5)) << look(cinemaTitle, cinemaPage);
    auto booster = std::make_unique<RemoteBoosterWindow>(*helper, *model, defaults.get());
    bool boosterClosed = false;
    booster->onClose = [&] { boosterClosed = true; };
    booster->show();
    ASSERT_TRUE(boosterPainted()) << look(boosterTitle, boosterGold);

    // The user closes the cinema: the booster stays, painted.
    QSignalSpy cinemaClosed(cinema.get(), &CinemaHost::closed);
    ASSERT_TRUE(ScreenPixels::close(cinemaTitle, display.name));
    ASSERT_TRUE(waitFor([&] { return cinemaClosed.count() == 1; }));
    EXPECT_TRUE(gone(cinemaTitle));
    EXPECT_TRUE(helper->isRunning());
    EXPECT_TRUE(boosterPainted()) << look(boosterTitle, boosterGold);

    // A new cinema over the booster, then the booster closed: the cinema
    // alone still draws what its page shows.
    cinema = openCinema();
    ASSERT_TRUE(shows(cinemaTitle, cinemaPage, 0.5)) << look(cinemaTitle, cinemaPage);
    booster->show();
    ASSERT_TRUE(boosterPainted()) << look(boosterTitle, boosterGold);
    ASSERT_TRUE(ScreenPixels::close(boosterTitle, display.name));
    ASSERT_TRUE(waitFor([&] { return boosterClosed; }));
    EXPECT_TRUE(gone(boosterTitle));
    repaintCinema(*cinema);
    EXPECT_TRUE(shows(cinemaTitle, cinemaRepainted, 0.5)) << look(cinemaTitle, cinemaRepainted);
}

// A laptop's screen of 1366 by 768 pixels: the cinema window (1280 by 820
// wanted) opens cut to a height that leaves room for the title bar a
// desktop puts above it, and its borders.
class WebHelperOnALaptop : public WebHelperOnScreen {
protected:
    WebHelperOnALaptop() : WebHelperOnScreen(QSize(1366, 768)) {}
};

TEST_F(WebHelperOnALaptop, TheCinemaFitsTheScreenWithItsTitleBar) {
    // A first frame: no frame kept by the helpers of other tests.
    QTemporaryDir data;
    quelt::test::ScopedEnvironment own;
    own.set("XDG_DATA_HOME", QFile::encodeName(data.path()));
    auto cinema = openCinema();
    ASSERT_TRUE(shows(cinemaTitle, cinemaPage, 0.5)) << look(cinemaTitle, cinemaPage);
    const std::optional<QRect> place = ScreenPixels::placeOf(cinemaTitle, display.name);
    ASSERT_TRUE(place.has_value());
    // The display has no window manager: the frame is the one a desktop's
    // title bar and borders would take, until it says its own.
    const QMargins frame = WindowFrame::estimatedMargins;
    EXPECT_TRUE(QRect(0, 0, 1366, 768).contains(place->marginsAdded(frame)))
        << place->x() << "," << place->y() << " " << place->width() << "x" << place->height();
    EXPECT_EQ(place->size(), QSize(1280, 768 - frame.top() - frame.bottom()));
    const QString folder = qEnvironmentVariable("VESK_WEB_SHOTS");
    if (!folder.isEmpty()) {
        const QImage screen = ScreenPixels::grabScreen(display.name);
        ASSERT_FALSE(screen.isNull());
        EXPECT_TRUE(screen.save(QDir(folder).filePath(u"cinema-1366x768.png"_s)));
    }
}

}  // namespace vesk::test::webhelper
