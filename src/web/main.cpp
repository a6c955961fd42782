// The web helper: the process that shows the windows with web content for
// the tray program, which starts it with the path of its channel.
#include "Descriptor.h"
#include "boosterpage/BoosterPage.h"
#include "desktop/AppIdentity.h"
#include "helper/HelperOwner.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QTimer>
#include <QtWebEngineQuick/QtWebEngineQuick>

#include <QtQml/qqmlextensionplugin.h>

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

Q_IMPORT_QML_PLUGIN(QueltDesignPlugin)

namespace {

// Qt's complaint, at every start, about value types of the web engine's own
// QML module; nothing of ours.
bool webEngineTypeNoise(QtMsgType type, const QString& message) {
    return type == QtWarningMsg && message.startsWith(QLatin1String("QWebEngine")) &&
           message.endsWith(QLatin1String("You should not use it as a QML type."));
}

// What the web engine says of itself through Qt at start-up.
bool webEngineChatter(const QString& message) {
    return message == QLatin1String("Sandboxing disabled by user.");
}

// The error output the helper was given: the program's terminal. The web
// engine's processes (its GPU process, its renderers) write their own log
// lines straight to their error output, which they inherit; they get the
// web log in its place, so that the terminal reads the program's own lines.
int terminal = STDERR_FILENO;

void writeAll(int descriptor, const QByteArray& text) {
    for (qsizetype done = 0; done < text.size();) {
        const ssize_t n = ::write(descriptor, text.constData() + done, size_t(text.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += n;
    }
}

// The web log is kept beside the program's other state; one grown past
// this is started afresh.
constexpr off_t webLogLimit = 1 << 20;

void engineLinesToWebLog() {
    QByteArray state = qgetenv("XDG_STATE_HOME");
    if (!state.startsWith('/')) state = QFile::encodeName(QDir::homePath()) + "/.local/state";
    const QString folder = QFile::decodeName(state) + QStringLiteral("/app.quelt.mac");
    if (!QDir().mkpath(folder)) return;
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/web.log"));
    struct stat about {};
    const bool grown = ::stat(path.constData(), &about) == 0 && about.st_size > webLogLimit;
    const quelt::Descriptor log(::open(
        path.constData(),
        O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | (grown ? O_TRUNC : 0), 0600));
    if (!log) return;
    quelt::Descriptor kept(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3));
    if (!kept || ::dup2(log.get(), STDERR_FILENO) < 0) return;
    // The terminal's copy stays open for the program's whole life.
    terminal = kept.release();
}

// The web engine's start-up report (its parameters and graphics set-up) and
// Qt's complaints about the web engine's own types say nothing to a person at
// a terminal: they are printed only when QT_LOGGING_RULES asks for Qt's
// logging. The helper's own lines (and its pages' warnings) go to the
// terminal, what the web engine says of itself to the web log.
bool loggingAsked = false;

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!loggingAsked && webEngineTypeNoise(type, message)) return;
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit() + '\n';
    writeAll(!loggingAsked && webEngineChatter(message) ? STDERR_FILENO : terminal, line);
}

void quietStartUp() {
    engineLinesToWebLog();
    loggingAsked = qEnvironmentVariableIsSet("QT_LOGGING_RULES");
    if (!loggingAsked)
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    qInstallMessageHandler(messageHandler);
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
        writeAll(terminal, "vesk-web is started by Vesk itself.\n");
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
