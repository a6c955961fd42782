#include "AppIdentity.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QSocketNotifier>
#include <QTranslator>

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

namespace vesk {

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    // Only async-signal-safe work here: wake the event loop.
    [[maybe_unused]] const auto n = ::write(signalPipe[0], &byte, 1);
}

}  // namespace

QString shortVersion() {
    return QStringLiteral(VESK_VERSION);
}

QString buildNumber() {
    return QStringLiteral(VESK_BUILD);
}

void setUpApplication(QCoreApplication& app) {
    QCoreApplication::setApplicationName(QString::fromLatin1(bundleIdentifier));
    QCoreApplication::setOrganizationName(QString::fromLatin1(bundleIdentifier));
    QCoreApplication::setApplicationVersion(shortVersion());
    // Both programs' windows carry the desktop entry's name (the Wayland app
    // id; on X the window class is the application's name, the same), so
    // docks and task lists match them to the launcher.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(bundleIdentifier));

    if (signalPipe[0] != -1) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        [[maybe_unused]] const auto n = ::read(signalPipe[1], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

namespace {

// Words of Qt's that the system's Russian catalogue of Qt lacks: the file
// model's names of entries that are not files (a folder among them, in
// every file dialog's type column).
class MissingQtWords final : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0 || !source) return {};
        static const QHash<QByteArrayView, QString> words{
            {"Folder", QStringLiteral("Папка")},
            {"Drive", QStringLiteral("Диск")},
            {"Shortcut", QStringLiteral("Ярлык")},
            {"Unknown", QStringLiteral("Неизвестно")},
        };
        return words.value(QByteArrayView(source));
    }
    bool isEmpty() const override { return false; }
};

}  // namespace

QTranslator* installQtTranslations(QCoreApplication& app) {
    // Asked after the catalogue (the last installed is asked first) only
    // for what the catalogue leaves untranslated.
    static QPointer<QTranslator> words;
    if (!words) {
        words = new MissingQtWords(&app);
        QCoreApplication::installTranslator(words);
    }
    auto* translator = new QTranslator(&app);
    // The interface is Russian whatever the user's locale.
    if (!translator->load(QLocale(QLocale::Russian), QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

}  // namespace vesk
