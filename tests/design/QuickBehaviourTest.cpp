#include "QmlWarnings.h"
#include "TestSupport.h"

#include "FakeHaptics.h"
#include "cards/SkyHaptics.h"
#include "environment/SkyPlatform.h"

#include <QtQuickTest/quicktest.h>
#include <QQmlContext>
#include <QQmlEngine>

namespace {

// What the QML tests see of the desktop: the haptic taps the components gave.
class Haptics : public QObject {
    Q_OBJECT
    Q_PROPERTY(int taps READ taps NOTIFY tapped)

public:
    Haptics() {
        quelt::design::SkyHaptics::setLightImpact([this](double intensity) {
            fake.impact(vesk::platform::Haptics::Weight::light, intensity);
            emit tapped();
        });
    }
    ~Haptics() override { quelt::design::SkyHaptics::setLightImpact({}); }
    int taps() const { return int(fake.impacts.size()); }
    Q_INVOKABLE void clear() { fake.impacts.clear(); }

    vesk::platform::FakeHaptics fake;

signals:
    void tapped();
};

class QuickSetup : public QObject {
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        // Qt 6.4 does not yet look in the modules' resource prefix by itself.
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        quelt::test::QmlWarnings::watch(*engine);
        engine->rootContext()->setContextProperty(QStringLiteral("haptics"), &haptics);
    }

public:
    Haptics haptics;
};

}  // namespace

// The components' behaviour as QML sees it: the tst_*.qml files of data/quick.
TEST(QuickBehaviour, EveryQmlTestPasses) {
    QuickSetup setup;
    char name[] = "design_quick";
    char* argv[] = {name, nullptr};
    const int failures =
        quick_test_main_with_setup(1, argv, "design_quick", QUELT_TEST_DATA "/quick", &setup);
    quelt::design::SkyPlatform::instance()->reset();
    EXPECT_EQ(failures, 0);
}

#include "QuickBehaviourTest.moc"
