#include "desktop/AppIdentity.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>

#include <csignal>

TEST(AppIdentity, NamesTheApplicationAndQuitsOnSignal) {
    vesk::setUpApplication(*QCoreApplication::instance());
    EXPECT_EQ(QCoreApplication::applicationName(), "app.quelt.mac");
    // The windows' app id: the desktop entry's name, app.quelt.mac.desktop.
    EXPECT_EQ(QGuiApplication::desktopFileName(), "app.quelt.mac");
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    QTimer failsafe;
    bool timedOut = false;
    QObject::connect(&failsafe, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::quit();
    });
    failsafe.start(5000);
    QCoreApplication::exec();
    EXPECT_FALSE(timedOut) << "SIGTERM should end the event loop";
}

// Qt's own buttons speak Russian where the system keeps Qt's translations
// (Debian's qt6-translations-l10n).
TEST(AppIdentity, QtsOwnTextsInRussian) {
    QTranslator* translator = vesk::installQtTranslations(*QCoreApplication::instance());
    if (!translator) GTEST_SKIP() << "no Russian translations of Qt on this system";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Отмена");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Open"), u"Открыть");
    // The file dialog's columns, which Debian's catalogue leaves in English
    // ("Folder"), speak Russian too.
    EXPECT_EQ(QCoreApplication::translate("QFileSystemModel", "Size"), u"Размер");
    QTemporaryDir folder;
    EXPECT_EQ(QFileIconProvider().type(QFileInfo(folder.path())), u"Папка");
    // The menu's keys keep the names printed on the keys.
    EXPECT_EQ(QKeySequence(Qt::ControlModifier | Qt::Key_K).toString(QKeySequence::NativeText),
              u"Ctrl+K");
    QCoreApplication::removeTranslator(translator);
    delete translator;
}
