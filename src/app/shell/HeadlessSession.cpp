#include "HeadlessSession.h"

#include "Descriptor.h"
#include "SingleInstance.h"
#include "UrlRouting.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>

namespace vesk::HeadlessSession {

using namespace Qt::StringLiterals;

namespace {

constexpr auto recordName = "session";
// A record is three short lines; anything longer is not one.
constexpr qsizetype recordLimit = 16 * 1024;

// Only this user may have made or changed it.
bool ownedAlone(const struct stat& status, mode_t forbidden) {
    return status.st_uid == ::getuid() && (status.st_mode & forbidden) == 0;
}

// A line on the terminal's output, at once: the output is often a pipe or a
// file, where it would otherwise wait in a buffer until the program ends.
void say(const char* line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

// An outside link is stored only on the user's own press, also where
// nobody sees the field it waits in.
void sayWhereSetupWaits(const QStringList& urls) {
    if (std::ranges::any_of(UrlRouting::acceptable(urls), [](const QString& url) {
            return UrlRouting::route(url).kind == UrlRouting::Route::Kind::setup;
        }))
        say("Ссылка на настройку ждёт в поле Vesk и сохранится, только когда в нём нажмут "
            "«Добавить».\n");
}

}  // namespace

std::optional<Record> parse(QByteArrayView text) {
    Record record;
    for (const QByteArrayView line : text.toByteArray().split('\n')) {
        const qsizetype at = line.indexOf('=');
        if (at <= 0) continue;
        const QByteArrayView name = line.first(at);
        const QString value = QString::fromUtf8(line.sliced(at + 1));
        if (name == "DISPLAY")
            record.display = value;
        else if (name == "XAUTHORITY")
            record.xauthority = value;
        else if (name == "DBUS_SESSION_BUS_ADDRESS")
            record.bus = value;
    }
    if (record.bus.isEmpty()) return std::nullopt;
    return record;
}

QString folder() {
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty()) base = u"/tmp/vesk-%1"_s.arg(::getuid());
    return base + u"/app.quelt.mac"_s;
}

std::optional<Record> read(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    struct stat status {};
    // A link is not followed: the folder must be the user's own, closed to others.
    if (::lstat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        !ownedAlone(status, S_IRWXG | S_IRWXO))
        return std::nullopt;
    quelt::Descriptor fd(
        ::open((path + '/' + recordName).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return std::nullopt;
    QFile file;
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        !ownedAlone(status, S_IWGRP | S_IWOTH) ||
        !file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return std::nullopt;
    // The file closes it from now on.
    [[maybe_unused]] const int handed = fd.release();
    const QByteArray text = file.read(recordLimit + 1);
    if (text.size() > recordLimit) return std::nullopt;
    return parse(text);
}

int handOver(const QStringList& arguments) {
    const QStringList urls = UrlRouting::urlsOf(arguments);
    bool handed = false;
    // A program of this terminal's own session listens on its bus.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
        (!runtime.isEmpty() && QFileInfo::exists(runtime + u"/bus"_s))) {
        SingleInstance instance;
        handed = instance.forward(urls);
    }
    // The one a headless run started listens on the bus it wrote down.
    const std::optional<Record> record = handed ? std::nullopt : read(folder());
    if (record) {
        const QString name = u"vesk-headless-session"_s;
        {
            QDBusConnection bus = QDBusConnection::connectToBus(record->bus, name);
            if (bus.isConnected()) {
                SingleInstance there(bus);
                handed = there.forward(urls);
            }
        }
        QDBusConnection::disconnectFromBus(name);
    }
    if (handed) {
        if (urls.isEmpty()) say("Vesk уже работает.\n");
        sayWhereSetupWaits(urls);
        return 0;
    }
    std::fputs(
        "Vesk не запустился: нет экрана (DISPLAY пуст или экран не отвечает), и запущенного Vesk "
        "тоже нет. Без экрана его запускает make run (tools/run.sh).\n",
        stderr);
    return 1;
}

bool runsUnseen() {
    const std::optional<Record> record = read(folder());
    return record && !record->display.isEmpty() &&
           record->display == qEnvironmentVariable("DISPLAY") &&
           record->bus == qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
}

void greet(const QStringList& urls) {
    say("Vesk работает без экрана. Ссылку на настройку ему передаёт make run LINK=… из другого "
        "терминала; Ctrl-C завершает его.\n");
    sayWhereSetupWaits(urls);
}

}  // namespace vesk::HeadlessSession
