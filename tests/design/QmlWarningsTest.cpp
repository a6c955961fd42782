// The gate that fails a test on a QML or JavaScript warning: which messages
// it takes for one, which lines of a child program's output, and that it
// sees the warnings a real engine gives (a reference to nothing in a
// binding, an exception in a handler), through the message handler and
// through an engine it watches.
#include "QmlTestSupport.h"
#include "QmlWarnings.h"
#include "TestSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>

namespace QmlWarnings = quelt::test::QmlWarnings;

// Feeds isQmlWarning one logged message per row, as type, category, file and text, and compares
// its verdict. The rows come in near pairs, so that no single sign decides alone: category "qml"
// counts at warning level but not at debug level, and a .qml path counts even without a line
// number while "data.json:12:" does not.
TEST(QmlWarnings, WhichMessagesAreQmlWarnings) {
    const struct {
        const char* name;
        QtMsgType type;
        const char* category;
        const char* file;
        const char* message;
        bool qml;
    } cases[] = {
        {"an engine warning with its place", QtWarningMsg, "default",
         "qrc:/qt/qml/VeskShell/ConnectionPanel.qml",
         "qrc:/qt/qml/VeskShell/ConnectionPanel.qml:456:25: Cannot instantiate bound component "
         "outside its creation context",
         true},
        {"a place in the text only", QtWarningMsg, "default", nullptr,
         "file:///t/tst_Panel.qml:12: TypeError: Cannot read property 'x' of null", true},
        {"a file without a line", QtWarningMsg, "default", nullptr,
         "qrc:/qt/qml/QueltDesign/SkyGlass.qml: Type SkySurface unavailable", true},
        {"no file known", QtWarningMsg, "default", nullptr,
         "<Unknown File>: Binding loop detected for property \"height\"", true},
        {"console.warn in QML", QtWarningMsg, "qml", nullptr, "something odd", true},
        {"a script error in a page", QtCriticalMsg, "js", "https://cinema.test/app.js",
         "Uncaught ReferenceError: x is not defined", true},
        {"QML's own category", QtWarningMsg, "qt.qml.binding.removal", nullptr,
         "Not removing binding", true},
        {"a script file", QtWarningMsg, "default", "qrc:/shim.js", "thrown", true},
        {"a critical one", QtCriticalMsg, "default", nullptr, "qrc:/a/Main.qml:3: Error", true},
        {"the engine's own class", QtWarningMsg, "default", nullptr,
         "QQmlComponent: Component is not ready", true},
        {"QML's type registration", QtWarningMsg, "default", nullptr,
         "Foo is neither a QObject, nor default- and copy-constructible. You should not use it as "
         "a QML type.",
         true},
        {"console.log is not a warning", QtDebugMsg, "qml", nullptr, "log", false},
        {"console.info is not a warning", QtInfoMsg, "js", nullptr, "info", false},
        {"the scene graph", QtWarningMsg, "default", nullptr,
         "QQuickWindow: grabWindow: scene graph already in use", false},
        {"the platform", QtWarningMsg, "qt.qpa.xcb", nullptr, "QXcbConnection: XCB error", false},
        {"another file's place", QtWarningMsg, "default", nullptr, "Loading data.json:12: fine",
         false},
        {"a word ending in qml", QtWarningMsg, "default", nullptr, "no such module qml", false},
    };
    // EXPECT, not ASSERT: a wrong row is reported by its name and the rows after it still run.
    for (const auto& c : cases)
        EXPECT_EQ(
            QmlWarnings::isQmlWarning(c.type, c.category, c.file, QString::fromUtf8(c.message)),
            c.qml)
            << c.name;
}

// Here there is only text to go by, with no message type or category, so the start or wording of a
// line has to tell. Of the eleven lines below six are kept. The greeting, the GPU error, the xcb
// line and the blank one are no QML warnings, and the QWebEngineLoadingInfo line is dropped as
// known noise.
TEST(QmlWarnings, WarningLinesOfAChildProgram) {
    const QByteArray output =
        "Vesk starts\n"
        "qrc:/qt/qml/VeskWeb/CinemaWindow.qml:12:5: Unable to assign [undefined] to QString\n"
        "qml: left over\n"
        "js: Uncaught TypeError: a is null\n"
        "qt.qml.import: not found\n"
        "[12:34:ERROR:gpu_init.cc(523)] Passthrough is not supported\n"
        "qt.qpa.xcb: could not connect\n"
        "   \n"
        "<Unknown File>: Binding loop detected\n"
        "QWebEngineLoadingInfo is neither a QObject, nor default- and copy-constructible. You "
        "should not use it as a QML type.\n"
        "QQmlComponent: Component is not ready\n";
    // Compares the whole list, so the order of the output, the full text of each line and the
    // absence of its line break all count.
    EXPECT_EQ(QmlWarnings::inOutput(output),
              QStringList({"qrc:/qt/qml/VeskWeb/CinemaWindow.qml:12:5: Unable to assign "
                           "[undefined] to QString",
                           "qml: left over", "js: Uncaught TypeError: a is null",
                           "qt.qml.import: not found", "<Unknown File>: Binding loop detected",
                           "QQmlComponent: Component is not ready"}))
        << "all but Qt's own known noise";
    EXPECT_TRUE(QmlWarnings::inOutput("").isEmpty());
}

// knownNoise answers with a string: the reason a message may pass, or an empty string when it is
// no noise. A non-empty result is therefore what lets a message through.
TEST(QmlWarnings, OnlyQtsOwnKnownNoisePassesWithItsReason) {
    // The three messages differ in the type name alone; the rest of the sentence is the same.
    for (const char* type :
         {"QWebEngineCertificateError", "QWebEngineFullScreenRequest", "QWebEngineLoadingInfo"})
        EXPECT_FALSE(QmlWarnings::knownNoise(QString::fromLatin1(type) +
                                             " is neither a QObject, nor default- and "
                                             "copy-constructible. You should not use it as a "
                                             "QML type.")
                         .isEmpty())
            << type;
    // The same sentence with another type name gets no reason, so the name decides and not the
    // wording. Matching on the wording would also hide registration mistakes in the project's own
    // types.
    EXPECT_TRUE(QmlWarnings::knownNoise("VeskThing is neither a QObject, nor default- and "
                                        "copy-constructible. You should not use it as a QML type.")
                    .isEmpty())
        << "the project's own types are not noise";
    EXPECT_TRUE(QmlWarnings::knownNoise(
                    "qrc:/qt/qml/VeskShell/ConnectionPanel.qml: Cannot instantiate bound "
                    "component outside its creation context")
                    .isEmpty());
}

// Each row builds a small item in a real engine and then looks at what the gate gathered. Bindings
// and Component.onCompleted run inside create(), so the warnings are there when it returns and no
// event loop has to turn. In the wrong-type row the string goes through a var property, which puts
// the failure at run time; a literal 'wide' on an int would already fail to compile and give no
// object.
TEST(QmlWarnings, AnEnginesWarningsReachTheGate) {
    const struct {
        const char* name;
        const char* source;  // after the imports
        const char* kept;    // in the one warning kept; none when empty
    } cases[] = {
        {"a reference to nothing", "Item { width: nothing.width }", "nothing"},
        {"an exception in a handler", "Item { Component.onCompleted: { const a = null; a.go() } }",
         "TypeError"},
        {"a value of the wrong type", "Item { property var v: 'wide'; property int n: v }",
         "Unable to assign"},
        {"clean", "Item { width: 10 }", ""},
    };
    // take() hands over the warnings kept so far and empties the store. Without this call,
    // leftovers from earlier would be counted in the first row.
    QmlWarnings::take();
    for (const auto& c : cases) {
        // A new scene, and so a new engine, for each row.
        quelt::test::QmlScene scene;
        const auto object = scene.create(c.source);
        // A warning does not stop creation. A missing object means the source itself failed to
        // load, and then the row would say nothing about warnings.
        ASSERT_TRUE(object) << c.name << scene.errors.toStdString();
        const QStringList kept = QmlWarnings::take();
        // The clean row needs its own branch: each string contains the empty string, so the check
        // below would accept any warning.
        if (QByteArray(c.kept).isEmpty()) {
            EXPECT_TRUE(kept.isEmpty()) << c.name << kept.join(u'\n').toStdString();
        } else {
            // ASSERT, because first() must not be called on an empty list. Exactly one also shows
            // that a warning is not kept twice.
            ASSERT_EQ(kept.size(), 1) << c.name << kept.join(u'\n').toStdString();
            EXPECT_TRUE(kept.first().contains(QLatin1String(c.kept))) << kept.first().toStdString();
        }
    }
}

// A Quick Test program's test logger holds the message handler while its
// tests run; the engine it makes is watched instead.
TEST(QmlWarnings, AWatchedEngineNeedsNoMessageHandler) {
    // Starts from an empty store, as the count below must be this engine's alone.
    QmlWarnings::take();
    QQmlEngine engine;
    // With this off the engine no longer prints its warnings and only emits them as a signal, so
    // the message found below can have come only through watch().
    engine.setOutputWarningsToStandardError(false);
    // Must precede create(): the signal is emitted while the binding is first evaluated and is not
    // repeated for a later listener.
    QmlWarnings::watch(engine);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nItem { height: nothing.height }", QUrl("watched.qml"));
    const std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object);
    const QStringList kept = QmlWarnings::take();
    ASSERT_EQ(kept.size(), 1) << kept.join(u'\n').toStdString();
    EXPECT_TRUE(kept.first().startsWith(u"watched.qml:2")) << kept.first().toStdString();
}
