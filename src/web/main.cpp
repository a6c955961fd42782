// The web helper: the process that shows the windows with web content for
// the tray program, which starts it with the path of its channel.
#include "boosterpage/BoosterPage.h"
#include "desktop/AppIdentity.h"
#include "helper/HelperOwner.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QTimer>
#include <QtWebEngineQuick/QtWebEngineQuick>

#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(QueltDesignPlugin)

namespace {

// Qt's complaint, at every start, about value types of the web engine's own
// QML module; nothing of ours.
bool webEngineTypeNoise(QtMsgType type, const QString& message) {
    return type == QtWarningMsg && message.startsWith(QLatin1String("QWebEngine")) &&
           message.endsWith(QLatin1String("You should not use it as a QML type."));
}

QtMessageHandler qtHandler = nullptr;

void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (webEngineTypeNoise(type, message)) return;
    if (qtHandler) {
        qtHandler(type, context, message);
    } else {
        const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }
}

// The web engine's start-up report (its parameters and graphics set-up) and
// Qt's complaints about the web engine's own types say nothing to a person at
// a terminal: they are printed only when QT_LOGGING_RULES asks for Qt's
// logging.
void quietStartUp() {
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES")) return;
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    qtHandler = qInstallMessageHandler(quietHandler);
}

}  // namespace

int main(int argc, char** argv) {
    quietStartUp();
    // The booster page's own scheme exists only when registered before the
    // application object.
    vesk::BoosterPage::registerScheme();
    // The web engine shares its graphics context with the windows; it must
    // be set up before the application object.
    QtWebEngineQuick::initialize();
    QApplication app(argc, argv);
    vesk::setUpApplication(app);
    vesk::installQtTranslations(app);
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype at = arguments.indexOf(QStringLiteral("--channel"));
    if (at < 0 || at + 1 >= arguments.size()) {
        std::fputs("vesk-web is started by Vesk itself.\n", stderr);
        return 2;
    }
    vesk::HelperOwner owner;
    if (!owner.connectTo(arguments.at(at + 1))) return 1;
    QObject::connect(&owner, &vesk::HelperOwner::done, &app, [] {
        // What was sent last still leaves before the process ends.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    });
    return QApplication::exec();
}
