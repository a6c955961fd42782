/*
 * Loads each design component in a window under two environments, moves it through its states and
 * fails if Qt logged a warning or worse meanwhile, save for two notes of the platform. A scene
 * gives the QML item and the script that changes it; the test pastes both, with the environment's
 * settings, into one page. LoggedMessages holds Qt's message handler for as long as it lives and
 * gathers the messages, which are compared with an empty list after the last frames are drawn.
 */
#include "TestSupport.h"

#include "RenderSupport.h"

#include <QMutex>
#include <QStringList>

using quelt::test::RenderedScene;

namespace {

// Every message Qt logs while a scene lives: QML warnings (binding loops,
// undefined properties, type errors) are faults of the component.
class LoggedMessages {
public:
    // The instance is published before the handler goes in, so the first message already finds its
    // list. Only one may live at a time: a second would take over current(), and its end would
    // leave the first without messages.
    LoggedMessages() {
        current() = this;
        previous_ = qInstallMessageHandler(&LoggedMessages::handle);
    }
    // The earlier handler goes back before the pointer is cleared, so new messages already go past
    // this class when current() becomes null.
    ~LoggedMessages() {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    // Hands over what was gathered and leaves the list empty, so a second call returns only later
    // messages.
    QStringList take() {
        QMutexLocker lock(&mutex_);
        return std::exchange(messages_, {});
    }

private:
    // Qt's handler is a plain function pointer with no room for an object, so handle() reaches the
    // live instance through this static.
    static LoggedMessages*& current() {
        static LoggedMessages* instance = nullptr;
        return instance;
    }
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
        // Warnings, critical and fatal messages pass on; a fatal one still ends the process once
        // the handler returns.
        if (type == QtDebugMsg || type == QtInfoMsg) return;
        // The platform's own notes about the headless session are not the components'.
        if (message.contains(QLatin1String("XDG_RUNTIME_DIR")) ||
            message.contains(QLatin1String("propagateSizeHints")))
            return;
        if (LoggedMessages* self = current()) {
            // Qt calls the handler on whichever thread logs, so the list is locked here and in
            // take().
            QMutexLocker lock(&self->mutex_);
            self->messages_.append(message);
        }
    }

    QtMessageHandler previous_ = nullptr;
    QMutex mutex_;
    QStringList messages_;
};

// `source` and `changes` are pasted into the page as they stand, so the first must be one QML item
// and the second statements that can stand in a function body.
struct Scene {
    const char* name;
    const char* source;   // the item, after the imports
    const char* changes;  // a JavaScript body run on the root item (as `root`) after it shows
};

// Each component in a window, then moved through its states.
const Scene scenes[] = {
    {"glass", "SkyGlass { width: 200; height: 90; cornerRadius: 18; isRaised: true }",
     "root.isRaised = false; root.cornerRadius = 0; root.width = 0"},
    {"face text", "SkyFaceText { face: SkyFaceKind.Eyebrow; text: 'Текст' }",
     "root.face = SkyFaceKind.Hero; root.face = SkyFaceKind.Time; root.face = 99"},
    {"gold button", "GoldButton { width: 240; text: 'Подключить'; icon: 'power' }",
     "root.isQuiet = true; root.glow = true; root.enabled = false; root.enabled = true; root.width "
     "= 10"},
    {"icon button", "GlassIconButton { symbol: 'bell'; label: 'Напоминания' }",
     "root.enabled = false"},
    {"chip", "GlassChip { text: 'Аниме'; symbol: 'star' }",
     "root.isSelected = true; root.symbol = ''"},
    {"notice", "GlassNotice { width: 320; symbol: 'bell'; title: 'Заголовок'; text: 'Текст' }",
     "root.text = ''; root.width = 40"},
    {"switch row", "GlassSwitchRow { width: 320; labelText: 'Игры'; Text { text: 'Игры' } }",
     "root.isOn = true; root.isOn = false"},
    {"row press", "RowPressStyle { width: 100; height: 40 }",
     "root.keyPressed = true; root.keyPressed = false"},
    {"switch look", "SwitchLook {}", "root.isOn = true"},
    {"status line",
     "SkyStatusLine { width: 300; word: 'Подключено'; since: new Date(Date.now() - 3661000) }",
     "root.word = 'Выключено'; root.since = new Date(NaN); root.word = ''"},
    {"rolling text", "SkyRollingText { text: '1:05' }", "root.text = '1:06'; root.text = '10:00'"},
    {"orb", "SkyOrbButton { phase: SkyPhase.Off }",
     "root.phase = SkyPhase.Busy; root.phase = SkyPhase.On; root.isFailed = true; root.face = "
     "SkyOrbFace.Scan; "
     "root.enabled = false"},
    {"scan face", "ScanFace {}", "root.dimmed = true; root.reduceMotion = true"},
    {"viewfinder corners", "ViewfinderCorners { width: 66; height: 66; strokeWidth: 3.2 }",
     "root.width = 0; root.strokeWidth = 0"},
    {"orb press", "OrbPressStyle { width: 262; height: 262 }",
     "root.pressed = true; root.pressed = false"},
    {"sky sun", "SkySun { diameter: 120 }", "root.pulses = 1; root.diameter = 0"},
    {"ripple", "SunRipple { diameter: 208 }", "root.run = true"},
    {"wordmark", "VeskWordmark { markWidth: 92; lit: true }",
     "root.lit = false; root.markWidth = 0"},
    {"letters", "VeskLettersShape { width: 62; height: 32 }",
     "root.part = 0; root.part = 99; root.width = 0"},
    {"symbol", "SkySymbol { name: 'power'; size: 44 }",
     "root.name = 'no.such.symbol'; root.size = 0"},
    {"gradient box", "SkyGradientBox { width: 100; height: 100 }",
     "root.skyState = SkyStateKind.Dawn; root.skyState = 99"},
    {"adaptive stack",
     "SkyAdaptiveStack { spacing: 10; Text { text: 'Раз' } Text { text: 'Два' } }",
     "root.spacing = 4; root.alignment = 'top'"},
    {"notice with actions",
     "GlassNotice { width: 320; symbol: 'bell'; title: 'Заголовок'; GoldButton { width: 200; text: "
     "'Да' } }",
     "root.width = 200"},
    {"gold sized by itself",
     "Item { width: b.implicitWidth; height: 60; GoldButton { id: b; width: parent.width; text: "
     "'Подключить'; icon: 'power' } }",
     "root.children[0].text = 'Длинное название кнопки'"},
    {"switch row sized by itself",
     "Item { width: r.implicitWidth; height: 60; GlassSwitchRow { id: r; width: parent.width; Text "
     "{ text: 'Игры' } } }",
     "root.children[0].isOn = true"},
    {"notice sized by itself",
     "Item { width: n.implicitWidth; height: n.implicitHeight; GlassNotice { id: n; width: "
     "parent.width; height: implicitHeight; symbol: 'bell'; title: 'Заголовок'; text: 'Текст' } }",
     "root.children[0].text = ''"},
    {"status line sized by itself",
     "Item { width: s.implicitWidth; height: s.implicitHeight; SkyStatusLine { id: s; width: "
     "parent.width; word: 'Подключено'; since: new Date() } }",
     "root.children[0].word = 'Выключено'"},
    {"chip in row",
     "Row { GlassChip { text: 'Аниме' } GlassChip { text: 'Игры'; symbol: 'star' } }",
     "root.children[0].isSelected = true"},
    {"material", "SkyMaterial { width: 100; height: 40; cornerRadius: 12 }",
     "root.cornerRadius = 999"},
    {"inside border",
     "SkyInsideBorder { width: 100; height: 40; cornerRadius: 12; color: 'white' }",
     "root.gradient = true; root.width = 0"},
};

}  // namespace

// The environments a component is tried in: the default one, and every
// accessibility setting and the dimmed sky at once, changed after it shows.
const char* const environments[] = {
    "",
    "SkyEnvironment.reduceMotion: true; SkyEnvironment.reduceTransparency: true; "
    "SkyEnvironment.increasedContrast: true; SkyEnvironment.dimmed: true; SkyEnvironment.textSize: "
    "SkyTextSizeKind.Accessibility5",
};

// The scene is the first parameter and the environment the second; the name generator below reads
// them in that order.
class ComponentWarnings : public ::testing::TestWithParam<std::tuple<Scene, const char*>> {};

TEST_P(ComponentWarnings, LoadsAndChangesStateWithoutWarnings) {
    const auto& [scene, environment] = GetParam();
    // Declared before the engine, so that it hears the loading and, as locals end in reverse
    // order, is still installed while the scene and the engine are torn down.
    LoggedMessages log;
    QQmlEngine engine;
    RenderedScene rendered(engine);
    // The component comes from a Loader, so `root` is a property bound to loaded.item and the
    // scene's script can use it by name. The environment's text sets attached properties of the
    // outer Item; leave() is a function of that same Item and so writes to the same attached
    // object.
    const QByteArray page =
        QByteArray("Item {\n  width: 400; height: 300\n  property Item root: loaded.item\n  ") +
        environment + "\n  Loader { id: loaded; x: 40; y: 40; sourceComponent: Component {\n" +
        scene.source + "\n  } }\n  function change() { " + scene.changes +
        " }\n  function leave() { SkyEnvironment.reduceMotion = false; "
        "SkyEnvironment.reduceTransparency = false; SkyEnvironment.increasedContrast = false; "
        "SkyEnvironment.dimmed = false; SkyEnvironment.textSize = SkyTextSizeKind.XSmall }\n}";
    ASSERT_TRUE(rendered.load(page, QSize(400, 300))) << rendered.errors().toStdString();
    // Each state is drawn for a few frames: what warns while it runs has.
    EXPECT_TRUE(rendered.drawFrames());
    // Called by name, since the function exists only in the page's meta-object and not in C++.
    QMetaObject::invokeMethod(rendered.item(), "change");
    EXPECT_TRUE(rendered.drawFrames());
    // And back out of the environment, while the component shows.
    QMetaObject::invokeMethod(rendered.item(), "leave");
    EXPECT_TRUE(rendered.drawFrames());
    // Taken after the third drawing, so that it covers loading, change() and leave(). The lists
    // are compared whole, and a failure prints the messages themselves.
    EXPECT_EQ(log.take(), QStringList()) << scene.name;
}

INSTANTIATE_TEST_SUITE_P(Design, ComponentWarnings,
                         ::testing::Combine(::testing::ValuesIn(scenes),
                                            ::testing::ValuesIn(environments)),
                         [](const auto& info) {
                             // Googletest wants these names unique and without spaces, so only
                             // letters and digits are kept: "icon button" becomes "iconbutton".
                             // Two scenes whose names differ only in spaces would clash.
                             std::string name;
                             for (const char* c = std::get<0>(info.param).name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             // An empty environment begins with its ending zero and gives
                             // "Default", as in "iconbuttonDefault".
                             return name + (*std::get<1>(info.param) ? "Accessible" : "Default");
                         });
