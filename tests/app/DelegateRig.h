// An application owner over fakes, on virtual time, with its stores in a
// temporary folder; a test may give it real windows instead of the fakes.
#pragma once

#include "shell/AppDelegate.h"

#include "ScriptedConnection.h"
#include "Wait.h"

#include "FakeIdleTime.h"
#include "FakeNotificationCenter.h"
#include "ScriptedPasteboard.h"
#include "ScriptedProcesses.h"
#include "base/JsonSettings.h"
#include "base/VirtualTime.h"
#include "booster/BoosterModel.h"
#include "reminders/Reminders.h"
#include "site/SiteCookies.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

namespace vesk::test {

using namespace Qt::StringLiterals;

using quelt::test::settle;

// What the fakes were asked, in order.
struct Journal {
    // Several fakes and factories append here, so a line's place shows what came before what
    // across all of them.
    QStringList lines;
    void add(const QString& line) { lines.append(line); }
};

// Holds its state in public fields that a test sets directly. No method here changes phase_, so
// after connect() the phase is what it was; a test that needs a change sets the field itself or
// does it in onToggle. The constructor's journal line marks the moment the owner had the
// connection made.
class FakeConnection final : public AppConnection {
public:
    explicit FakeConnection(Journal& journal) : journal_(journal) { journal_.add(u"connection"_s); }

    AppConnection::PhaseKind phase_ = AppConnection::PhaseKind::noSetup;
    bool needsSetup_ = true;
    bool adding_ = false;
    bool cabinet_ = false;
    QString current_;
    int connects = 0, toggles = 0, cabinets = 0, freshChecks = 0;
    QList<std::pair<QString, bool>> taken;
    QStringList remembered;
    test::ScriptedConnection booster;

    AppConnection::PhaseKind phase() const override { return phase_; }
    // Follows from phase_ alone: a test sets starting or approving to make it busy, while off and
    // noSetup leave it idle.
    bool isBusy() const override {
        return phase_ == AppConnection::PhaseKind::starting ||
               phase_ == AppConnection::PhaseKind::approving;
    }
    bool needsSetup() const override { return needsSetup_; }
    bool adding() const override { return adding_; }
    bool hasCabinet() const override { return cabinet_; }
    // An empty current_ matches nothing, so even an empty link is not current until a test sets
    // one.
    bool isCurrent(const QString& link) const override {
        return !current_.isEmpty() && link == current_;
    }
    // As the model does: the update hook first, then the attempt.
    void connect() override {
        // The hook may be unset, hence the first check. When it answers true the attempt is given
        // up: connects does not rise, and the journal has "connect: update first" in place of
        // "connect".
        if (updateFirst && updateFirst()) {
            journal_.add(u"connect: update first"_s);
            return;
        }
        ++connects;
        journal_.add(u"connect"_s);
    }
    void toggle() override {
        ++toggles;
        journal_.add(u"toggle"_s);
        // Runs after the count and the journal line, so anything the hook journals stands after
        // "toggle".
        if (onToggle) onToggle();
    }
    // What a toggle does besides (the phase it moves to, say).
    std::function<void()> onToggle;
    void openCabinet() override { ++cabinets; }
    // Answers true before it returns, so the owner's callback runs inside the call. The link is
    // only recorded: needsSetup_ and current_ stay as the test left them.
    void take(const QString& link, bool found, std::function<void(bool)> done) override {
        taken.append({link, found});
        journal_.add(u"take "_s + link);
        if (done) done(true);
    }
    void remember(const QString& link) override { remembered.append(link); }
    QCoro::Task<void> keepFresh() override {
        ++freshChecks;
        co_return;
    }
    // Handed on to the booster's view as well: one connection holds them.
    void setGameRoutes(const GameRoutes& routes) override {
        gameRoutes.append(routes);
        booster.setGameRoutes(routes);
    }
    QList<GameRoutes> gameRoutes;
    // The reference is to a member, so it is good only while this fake lives.
    BoosterConnection& forBooster() override { return booster; }
    ConnectionModel* model() override { return nullptr; }

private:
    Journal& journal_;
};

// One flag stands for the panel: showing it either way or offering a setup raises it, and close()
// lowers it.
class FakeControls final : public ConnectionControls {
public:
    explicit FakeControls(Journal& journal) : journal_(journal) { journal_.add(u"connectionUI"_s); }
    bool shown = false;
    QStringList offered;
    void showFromMenuBar() override {
        shown = true;
        journal_.add(u"panel"_s);
    }
    void showBeside(QQuickWindow*, const QRectF& rect) override {
        shown = true;
        // Only the rectangle's corner is noted, so a rectangle at x 12, y 40 gives "panel beside
        // 12,40". The window is not used and may be null.
        journal_.add(u"panel beside %1,%2"_s.arg(rect.x()).arg(rect.y()));
        // Called from here alone, not from showFromMenuBar() or offerSetup(), and after the flag
        // is set, so the hook already finds isShown() true.
        if (onShow) onShow();
    }
    bool isShown() const override { return shown; }
    bool hasTray() const override { return tray; }
    bool tray = true;
    void close() override {
        shown = false;
        journal_.add(u"panel closed"_s);
    }
    void offerSetup(const QString& link) override {
        offered.append(link);
        shown = true;
        journal_.add(u"offer "_s + link);
    }

private:
    Journal& journal_;
};

// A cinema with no window behind it: window() is null, and visibility and focus are two flags.
// Callbacks are answered inside the call from fields the test fills beforehand, so there is no
// page to wait for.
class FakeCinema final : public CinemaHost {
public:
    FakeCinema(Journal& journal, const QUrl& start) : start(start), journal_(journal) {
        journal_.add(u"cinema "_s + start.toString());
    }
    // The page given at creation stays here and is not in opened, which holds just the pages
    // passed to open().
    QUrl start;
    QList<QUrl> opened;
    double zoom = 0;
    bool visible = false, focused = false, validates = true;
    QVariant scriptResult;
    QStringList scripts;
    // Whether the page shows its own connection button, and how often the
    // owner had it clicked.
    bool pageHasConnection = false;
    int connectionClicks = 0;
    QList<std::pair<Command, QVariant>> performed;

    void show() override {
        // Showing also takes the focus; for a visible window in the background a test sets focused
        // to false afterwards.
        visible = focused = true;
        journal_.add(u"cinema shown"_s);
    }
    void open(const QUrl& page) override {
        opened.append(page);
        journal_.add(u"cinema open "_s + page.toString());
    }
    bool isVisible() const override { return visible; }
    bool isFocused() const override { return focused; }
    QQuickWindow* window() const override { return nullptr; }
    void setPageZoom(double z) override { zoom = z; }
    void runJavaScript(const QString& script, std::function<void(const QVariant&)> done) override {
        scripts.append(script);
        // The same answer for any script, and an invalid QVariant until the test sets one.
        if (done) done(scriptResult);
    }
    void showConnectionFromPage(std::function<void(bool)> done) override {
        // Counted whatever the answer, so a request on a page without the button raises it too.
        ++connectionClicks;
        if (done) done(pageHasConnection);
    }
    QCoro::Task<void> clearPageStorage() override {
        journal_.add(u"clear page storage"_s);
        co_return;
    }
    void perform(Command command, const QVariant& argument) override {
        performed.append({command, argument});
    }
    bool validate(Command) const override { return validates; }
    // The answers the owner gave the page's pushes, by push.
    QHash<int, QString> pushAnswers;
    // A second answer to the same push replaces the first, so the hash shows the last one and not
    // how many there were.
    void answerPush(int id, const QString& reply) override { pushAnswers.insert(id, reply); }
    void setMenu(MainMenuBar* bar) override { menu = bar; }
    MainMenuBar* menu = nullptr;
    void commandsChanged() override { ++commandChanges; }
    int commandChanges = 0;
    // Not part of the host's interface: the test calls it to play the window being closed. The
    // flags fall before the signal, so a slot on closed() that asks isVisible() gets false.
    void close() {
        visible = focused = false;
        emit closed();
    }

private:
    Journal& journal_;
};

// Unlike the other fakes it journals nothing when made; its first line comes from show(). Renders
// are counted but not journaled.
class FakeBoosterWindow final : public BoosterHost {
public:
    explicit FakeBoosterWindow(Journal& journal) : journal_(journal) {}
    bool shown = false;
    int renders = 0;
    void show() override {
        shown = true;
        journal_.add(u"booster shown"_s);
    }
    void render() override { ++renders; }
    bool isShown() const override { return shown; }
    void close() {
        shown = false;
        // The flag is lowered first, so the hook finds the window already gone.
        if (onClose) onClose();
    }

private:
    Journal& journal_;
};

class FakeUpdates final : public Updates {
public:
    explicit FakeUpdates(Journal& journal) : journal_(journal) { journal_.add(u"updater"_s); }
    std::optional<QString> ready;
    std::optional<QString> appliedVersion;
    std::optional<QString> checkAnswer;
    bool installs = false;  // what apply answers
    QList<bool> applies;    // the connect flag of each apply
    int soon = 0;

    std::optional<QString> readyVersion() const override { return ready; }
    std::optional<QString> applied() const override { return appliedVersion; }
    QString current() const override { return u"1.0.0"_s; }
    void start() override { journal_.add(u"updater started"_s); }
    void checkSoon() override { ++soon; }
    QCoro::Task<std::optional<QString>> check() override { co_return checkAnswer; }
    // Records the request before answering, so an apply that answers false, as it does by default,
    // still leaves its flag and its journal line.
    QCoro::Task<bool> apply(bool connect) override {
        applies.append(connect);
        journal_.add(connect ? u"apply and connect"_s : u"apply"_s);
        co_return installs;
    }

private:
    Journal& journal_;
};

// Holds everything the owner is given and outlives it. The delegate is declared after the stores,
// the fakes' services and the journal, so it is destroyed before them; keep new members that it
// uses above it.
class DelegateRig {
public:
    QTemporaryDir dir;
    // The initializer asks dir for a path, so dir has to stay declared above both stores.
    std::shared_ptr<QSettings> defaults{quelt::JsonSettings::open(dir.filePath(u"d.json"_s))};
    std::shared_ptr<QSettings> setupDefaults{quelt::JsonSettings::open(dir.filePath(u"s.json"_s))};
    // One object serves as clock and sleeper for the booster and the reminders and as the
    // delegate's sleeper, so they all share one time.
    std::shared_ptr<quelt::VirtualTime> time = std::make_shared<quelt::VirtualTime>();
    platform::FakeNotificationCenter center;
    platform::ScriptedPasteboard pasteboard;
    platform::FakeIdleTime idle;
    SiteCookies siteCookies;
    Journal journal;
    // An alert stays open until the test calls the stored function with an answer; nothing here
    // answers it.
    QList<std::pair<UpdatePolicy::Alert, std::function<void(int)>>> alerts;
    int releases = 0;
    QList<AppDelegate::Policy> policies;
    int quits = 0;
    // How many of the journal's lines were there each time the cinema was
    // readied.
    QList<qsizetype> cinemaReadiedAt;

    // These five point at objects the factories handed over and do not own them. Each is null
    // until its factory runs, stays null if adjustParts put another factory in its place, and must
    // not be used after tearDown().
    FakeConnection* conn = nullptr;
    FakeControls* ui = nullptr;
    FakeCinema* cinema = nullptr;
    FakeBoosterWindow* boosterWindow = nullptr;
    FakeUpdates* updates = nullptr;
    // Set before launch: how the updater starts.
    std::function<void(FakeUpdates&)> prepareUpdates;
    std::function<void(FakeConnection&)> prepareConnection;
    std::unique_ptr<AppDelegate> delegate;

    // Mostly builds factories: the fakes and models come into being when the delegate calls them,
    // which is why the journal shows the order of creation. The lambdas capture this, so the rig
    // must not move or die while the delegate lives.
    AppDelegate::Parts parts() {
        AppDelegate::Parts p;
        p.connection = [this] {
            auto c = std::make_unique<FakeConnection>(journal);
            conn = c.get();
            // The hook runs before the connection is handed over, so the owner's first look at it
            // already sees the test's phase and setup. The "connection" line is in the journal by
            // then.
            if (prepareConnection) prepareConnection(*c);
            return c;
        };
        p.booster = [this](BoosterConnection& c) {
            // The booster model is the real one and knows nothing of the journal, so its factory
            // writes the line; the reminders do the same.
            journal.add(u"booster"_s);
            BoosterModel::Services s;
            s.defaults = defaults.get();
            s.games =
                std::make_shared<DesktopGames>(std::make_shared<platform::ScriptedProcesses>());
            s.clock = time;
            s.sleeper = time;
            s.detect = [](const QList<quelt::ServerProfile::Game>&) {
                return QList<quelt::FoundGame>{};
            };
            // Runs the work on the calling thread before returning, so no test has to wait for
            // another thread.
            s.background = [](std::function<void()> work) { work(); };
            s.cacheRoot = dir.filePath(u"cache"_s);
            s.send = [](quelt::HttpTransport::Request,
                        quelt::CancelToken) -> QCoro::Task<quelt::HttpTransport::Result> {
                // Each request fails at once, so the model never reaches the network.
                co_return std::unexpected(quelt::HttpTransport::Failure::failed());
            };
            s.runTimer = false;
            return std::make_unique<BoosterModel>(c, std::move(s));
        };
        p.boosterWindow = [this](BoosterModel&) {
            auto w = std::make_unique<FakeBoosterWindow>(journal);
            boosterWindow = w.get();
            return w;
        };
        p.connectionUI = [this](AppConnection&, BoosterModel&) {
            auto c = std::make_unique<FakeControls>(journal);
            ui = c.get();
            return c;
        };
        p.reminders = [this] {
            journal.add(u"reminders"_s);
            Reminders::Options o;
            o.center = &center;
            o.defaults = defaults.get();
            siteCookies.set({});
            o.cookies = &siteCookies;
            o.send = [](quelt::HttpTransport::Request,
                        quelt::CancelToken) -> QCoro::Task<quelt::HttpTransport::Result> {
                co_return std::unexpected(quelt::HttpTransport::Failure::failed());
            };
            o.clock = time;
            o.sleeper = time;
            return std::make_unique<Reminders>(std::move(o));
        };
        p.updater = [this] {
            auto u = std::make_unique<FakeUpdates>(journal);
            updates = u.get();
            if (prepareUpdates) prepareUpdates(*u);
            return u;
        };
        p.cinema = [this](const QUrl& start) {
            auto c = std::make_unique<FakeCinema>(journal, start);
            cinema = c.get();
            return c;
        };
        // Notes a position, not a line: a value of 4 means four lines were written before the
        // readying, and the line at index 4 is the first one after it.
        p.prepareCinema = [this] { cinemaReadiedAt.append(journal.lines.size()); };
        p.signOut = [this]() -> QCoro::Task<void> {
            journal.add(u"sign out"_s);
            co_return;
        };
        // The same store that the booster and the reminders write to, so the keys of all three
        // live side by side in d.json; the setup has its own file.
        p.defaults = defaults;
        p.notifications = &center;
        p.pasteboard = &pasteboard;
        p.setupDefaults = setupDefaults;
        p.idle = &idle;
        p.sleeper = time;
        p.setPolicy = [this](AppDelegate::Policy policy) { policies.append(policy); };
        p.alert = [this](const UpdatePolicy::Alert& alert, std::function<void(int)> done) {
            alerts.append({alert, std::move(done)});
        };
        p.quit = [this] { ++quits; };
        p.releaseMemory = [this] { ++releases; };
        p.downloadPage = u"https://vesk.test/mac/"_s;
        return p;
    }

    // Set before make(): changes the parts (a test's real windows, say).
    std::function<void(AppDelegate::Parts&)> adjustParts;

    // The adjustment comes between building the parts and handing them over, the last point at
    // which a factory can be replaced. Only the first launch step is taken here; launch() takes
    // the second.
    void make() {
        AppDelegate::Parts made = parts();
        if (adjustParts) adjustParts(made);
        delegate = std::make_unique<AppDelegate>(std::move(made));
        delegate->willFinishLaunching();
    }
    void launch(QStringList arguments = {u"vesk"_s}) {
        // A delegate from an earlier make() is kept, which lets a test act between the two launch
        // steps.
        if (!delegate) make();
        delegate->didFinishLaunching(arguments);
        settle();
    }
    // A launched program with a setup, its cinema window closed, nothing in view.
    void launchQuiet() {
        // Replaces any prepareConnection the test had set, so further changes to the connection go
        // through conn afterwards.
        prepareConnection = [](FakeConnection& c) {
            c.needsSetup_ = false;
            c.phase_ = AppConnection::PhaseKind::off;
        };
        launch();
        // Needs the fake cinema, and needs the launch to have opened it: with a real window put in
        // by adjustParts this pointer is null.
        cinema->close();
        settle();
        // Only the journal is emptied. Policies, alerts, counters and cinemaReadiedAt keep what
        // the launch left in them, so compare those with their values at this point.
        journal.lines.clear();
    }
    // Ends the owner while the rig is still whole. As the delegate is then null, a later launch()
    // makes a new one over the same stores, much like starting the program again.
    void tearDown() {
        delegate.reset();
        settle();
    }
};

}  // namespace vesk::test
