// vesk-tunneld: the privileged tunnel service (see TunnelServer.h), and its
// own one-time installation step (--install, run as root through pkexec).
#include "daemon/CoreAccount.h"
#include "daemon/CoreLauncher.h"
#include "daemon/RunningService.h"
#include "daemon/ServiceInstall.h"
#include "daemon/TunnelServer.h"
#include "daemon/TunnelService.h"
#include "system/StateFolder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace vesk::tunnel;

namespace {

// Global because a signal handler is given no context of its own. The handler writes to end 1 and
// the event loop watches end 0; both stay -1 until main() makes the pipe.
int quitPipe[2] = {-1, -1};

// Runs in signal context, where Qt calls are not allowed, so it does no more than write one byte,
// which is async-signal-safe. The event loop does the actual quitting.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(quitPipe[1], &byte, 1);
}

}  // namespace

// Picks one mode and runs it. The order matters: installing comes before the root check, stopping
// and the resolver file before the state folder is claimed, and closing a kept tunnel after the
// settings are filled but before any signal handling or listening.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"vesk-tunneld"_s);

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption socketOption(u"socket"_s, u"The service's socket."_s, u"path"_s,
                                          ServiceInstall::defaultSocket());
    const QCommandLineOption stateOption(u"state"_s, u"The service's state folder."_s, u"folder"_s,
                                         ServiceInstall::defaultStateFolder());
    const QCommandLineOption coreOption(u"core"_s, u"The proxy core program."_s, u"program"_s,
                                        u"xray"_s);
    const QCommandLineOption coreUserOption(u"core-user"_s, u"The account the core runs as."_s,
                                            u"name"_s, CoreAccount::standardName());
    const QCommandLineOption allowOption(u"allow-uid"_s, u"A user the service serves."_s, u"uid"_s);
    const QCommandLineOption installOption(u"install"_s, u"Install the service (as root, once)."_s);
    const QCommandLineOption resolverOption(
        u"prepare-resolver"_s, u"Make the core's resolver file before the service starts."_s);
    const QCommandLineOption closeOption(
        u"close-kept"_s, u"At boot: close a kept-on tunnel before the network comes up."_s);
    const QCommandLineOption stopOption(
        u"stop"_s,
        u"Stop the running service and its tunnel (where no service manager runs it)."_s);
    const QCommandLineOption hashOption(
        u"sha256"_s, u"With --install: the SHA-256 this program must have."_s, u"hash"_s);
    parser.addOptions({socketOption, stateOption, coreOption, coreUserOption, allowOption,
                       installOption, hashOption, resolverOption, closeOption, stopOption});
    // Ends the process itself on --help or an unknown option, so nothing below runs then.
    parser.process(app);

    if (parser.isSet(installOption)) {
        // pkexec names the user who approved; a root caller names one.
        bool ok = false;
        // An unset or non-numeric PKEXEC_UID leaves ok false, and only then is --allow-uid
        // consulted. When both are given, PKEXEC_UID wins.
        uid_t user = qEnvironmentVariable("PKEXEC_UID").toUInt(&ok);
        if (!ok) user = parser.value(allowOption).toUInt(&ok);
        if (!ok) return int(ServiceInstall::notRoot);
        return int(
            ServiceInstall::install(parser.value(coreOption), user, parser.value(hashOption)));
    }

    // Placed after the install branch, which reports a missing user with its own exit code instead
    // of this message.
    if (::geteuid() != 0) {
        std::fputs("vesk-tunneld: must run as root\n", stderr);
        return 1;
    }
    if (parser.isSet(stopOption)) {
        // Before anything of the service's own is read or made: this run
        // only ends the one that runs.
        const std::expected<std::optional<pid_t>, QString> stopped =
            RunningService::stopService(parser.value(socketOption));
        // Two layers of result: an error means the stop failed and exits with 1, while an empty
        // optional means there was nothing to stop, which still counts as success.
        if (!stopped) {
            std::fprintf(stderr, "vesk-tunneld: %s\n", qPrintable(stopped.error()));
            return 1;
        }
        if (*stopped)
            std::fprintf(stderr, "vesk-tunneld: the service (pid %d) stopped with its tunnel\n",
                         int(**stopped));
        else
            std::fputs("vesk-tunneld: no service was running\n", stderr);
        return 0;
    }
    if (parser.isSet(resolverOption)) {
        // Whatever happens, the service starts: without the file the core
        // reads the system's.
        ResolverLink::prepareCoreFile(parser.value(stateOption), PolicyRoutes::tunnelResolver());
        return 0;
    }
    // Root's alone before anything is read from it or written into it.
    if (!StateFolder::claim(parser.value(stateOption))) {
        std::fputs("vesk-tunneld: the state folder cannot be made root's own\n", stderr);
        return 1;
    }
    // Made here when the installation did not (a service started by hand);
    // one that a person could use is refused.
    const std::expected<CoreUser, QString> coreUser =
        CoreAccount::ensure(parser.value(coreUserOption));
    if (!coreUser) {
        std::fprintf(stderr, "vesk-tunneld: the core's account is refused: %s\n",
                     coreUser.error().toLocal8Bit().constData());
        return 1;
    }

    TunnelService::Settings settings;
    settings.socketPath = parser.value(socketOption);
    settings.stateFolder = parser.value(stateOption);
    settings.core = parser.value(coreOption);
    settings.coreUser = *coreUser;
    // The option may be repeated, once per user. A value that is not a number is passed over:
    // "1000" and "x" together allow only 1000.
    for (const QString& value : parser.values(allowOption)) {
        bool ok = false;
        const uint uid = value.toUInt(&ok);
        if (ok) settings.allowedUsers.insert(uid);
    }
    settings.routes = PolicyRoutes::standardPlan();
    if (parser.isSet(closeOption)) return TunnelService::closeKept(settings) ? 0 : 1;

    // Made before the handlers are installed, so that a handler never writes to descriptor -1.
    // O_CLOEXEC keeps both ends out of programs this process executes.
    if (::pipe2(quitPipe, O_CLOEXEC) != 0) return 1;
    QSocketNotifier quitNotifier(quitPipe[0], QSocketNotifier::Read);
    // A signal that lands before exec() is not lost: its byte waits in the pipe, and the notifier
    // fires once the loop runs.
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    // Writing to a peer that has closed its socket then fails with EPIPE instead of ending the
    // service.
    std::signal(SIGPIPE, SIG_IGN);

    TunnelServer server(settings);
    if (!server.listen()) return 1;
    // Returns after quit(), and the server is then destroyed first, while the notifier and the
    // application still exist, as locals go in reverse order.
    return app.exec();
}
