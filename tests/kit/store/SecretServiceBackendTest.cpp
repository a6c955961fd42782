#include "store/SecretServiceBackend.h"

#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <qt6keychain/keychain.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace quelt;
using namespace Qt::StringLiterals;

TEST(SecretServiceBackend, MapsKeychainErrorsToStatuses) {
    const std::pair<QKeychain::Error, SecretBox::Status> cases[] = {
        {QKeychain::NoError, 0},
        {QKeychain::EntryNotFound, -25300},
        {QKeychain::AccessDenied, -25308},
        {QKeychain::AccessDeniedByUser, -25308},
        {QKeychain::NoBackendAvailable, -25308},
        {QKeychain::CouldNotDeleteEntry, -36},
        {QKeychain::NotImplemented, -36},
        {QKeychain::OtherError, -36},
    };
    for (const auto& [error, status] : cases)
        EXPECT_EQ(SecretServiceBackend::statusOf(error), status) << error;
}

// Against the session's real Secret Service (the test runner starts one,
// unlocked); a test service name keeps the user's own items out of reach.
TEST(SecretServiceBackend, SavesReadsAndDeletesALink) {
    SecretServiceBackend keychain(u"app.quelt.mobile.tests"_s);
    const QString account = u"subscription-link-"_s + QUuid::createUuid().toString(QUuid::Id128);
    const auto probe = keychain.fetch(account);
    if (probe.status != SecretBox::itemNotFound)
        GTEST_SKIP() << "no unlocked Secret Service answers here (status " << probe.status << ")";

    const QByteArray link = QString::fromUtf8("https://sub.example/sub/тест-1").toUtf8();
    ASSERT_EQ(keychain.store(account, link), SecretBox::success);
    const auto read = keychain.fetch(account);
    EXPECT_EQ(read.status, SecretBox::success);
    EXPECT_EQ(read.data, link);

    ASSERT_EQ(keychain.store(account, "replaced"), SecretBox::success);
    EXPECT_EQ(keychain.fetch(account).data, QByteArray("replaced"));

    EXPECT_EQ(keychain.erase(account), SecretBox::success);
    const auto gone = keychain.fetch(account);
    EXPECT_EQ(gone.status, SecretBox::itemNotFound);
    EXPECT_EQ(gone.data, std::nullopt);
}

// A Secret Service that never answers (here: a session bus that takes the
// connection and then stays silent) must not hold the caller: each call gives
// up after the backend's timeout and reports the keychain as locked. Run in a
// fresh process, so that no bus connection made by an earlier test is reused.
TEST(SecretServiceBackend, SilentServiceReadsAsLockedAfterTheTimeout) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QTemporaryDir dir;
            const QByteArray path = QFile::encodeName(dir.filePath(u"bus"_s));
            const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            if (listener < 0 || path.size() >= qsizetype(sizeof address.sun_path)) std::_Exit(2);
            std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
            if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
                    0 ||
                ::listen(listener, 8) != 0)
                std::_Exit(2);
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path);

            SecretServiceBackend keychain(u"app.quelt.mobile.tests"_s,
                                          std::chrono::milliseconds(300));
            // Both calls within 20 s: a call left to the bus's own timeout
            // alone would take 25 s, and 20 s is far beyond two of the
            // backend's timeouts on a busy machine.
            QElapsedTimer timer;
            timer.start();
            const auto read = keychain.fetch(u"subscription-link"_s);
            const SecretBox::Status wrote = keychain.store(u"subscription-link"_s, "x");
            const bool ok = read.status == SecretBox::interactionNotAllowed && !read.data &&
                            wrote == SecretBox::interactionNotAllowed && timer.elapsed() < 20000;
            std::fprintf(stderr, "read %d, write %d, %lld ms\n", int(read.status), int(wrote),
                         qint64(timer.elapsed()));
            // Left without its destructors: the backend's thread may still wait on the bus.
            // Its bus connection ends the process with SIGTERM once the bus
            // goes; the result is in by then.
            ::signal(SIGTERM, SIG_IGN);
            ::close(listener);
            dir.remove();
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A session whose bus has no Secret Service, neither running nor to be
// started: every call fails as "no keychain" (so the user is told what is
// missing, not to try again), and the failure is logged once, not once per
// item. Run in a fresh process, with a bus of its own.
TEST(SecretServiceBackend, ASessionWithoutASecretServiceSaysSoOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QTemporaryDir dir;
            QFile config(dir.filePath(u"bus.conf"_s));
            if (!config.open(QIODevice::WriteOnly)) std::_Exit(2);
            config.write(
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\""
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
                "<busconfig><type>session</type><listen>unix:tmpdir=" +
                QFile::encodeName(dir.path()) +
                "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                "<allow own=\"*\"/></policy></busconfig>");
            config.close();
            QProcess daemon;
            daemon.start(u"dbus-daemon"_s, {u"--config-file="_s + config.fileName(), u"--nofork"_s,
                                            u"--print-address=1"_s});
            while (!daemon.canReadLine())
                if (!daemon.waitForReadyRead(10000)) std::_Exit(2);
            const QByteArray address = daemon.readLine().trimmed();
            qputenv("DBUS_SESSION_BUS_ADDRESS", address);
            // Nor a keyring daemon that the test runner started.
            qunsetenv("GNOME_KEYRING_CONTROL");

            static int logged = 0;
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
                if (text.contains(u"keychain"_s)) ++logged;
                std::fprintf(stderr, "%s\n", qPrintable(text));
            });
            SecretServiceBackend keychain(u"app.quelt.mobile.tests"_s);
            const auto read = keychain.fetch(u"subscription-link"_s);
            const auto again = keychain.fetch(u"install-id"_s);
            const SecretBox::Status wrote = keychain.store(u"subscription-link"_s, "x");
            const bool ok = read.status == SecretBox::notAvailable && !read.data &&
                            again.status == SecretBox::notAvailable &&
                            wrote == SecretBox::notAvailable && logged == 1;
            std::fprintf(stderr, "read %d, again %d, write %d, %d lines\n", int(read.status),
                         int(again.status), int(wrote), logged);
            // The Secret Service client's bus connection ends its process
            // with SIGTERM once the bus goes; the result is in by then.
            ::signal(SIGTERM, SIG_IGN);
            daemon.kill();
            daemon.waitForFinished();
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
