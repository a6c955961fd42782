#include "SwayWindow.h"

#include "LayerSurface.h"

#include <qpa/qplatformnativeinterface.h>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QWindow>

#include <wayland-client.h>

#include <sys/socket.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

namespace vesk::platform {

namespace {

// sway's command socket speaks i3's message format: a magic word, the
// payload's length and the message's type, in the machine's byte order.
constexpr char magic[] = "i3-ipc";
constexpr qsizetype headerSize = 6 + 4 + 4;
constexpr std::uint32_t runCommand = 0;
constexpr std::uint32_t getWorkspaces = 1;

QByteArray swayMessage(std::uint32_t type, const QByteArray& payload) {
    const auto length = std::uint32_t(payload.size());
    QByteArray message(magic);
    message.append(reinterpret_cast<const char*>(&length), sizeof length);
    message.append(reinterpret_cast<const char*>(&type), sizeof type);
    message.append(payload);
    return message;
}

QRect rectOf(const QJsonObject& object) {
    return {object.value(QLatin1String("x")).toInt(), object.value(QLatin1String("y")).toInt(),
            object.value(QLatin1String("width")).toInt(),
            object.value(QLatin1String("height")).toInt()};
}

// The process on the other end of the application's Wayland socket.
pid_t compositorProcess() {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return 0;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* display =
        native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"))
               : nullptr;
    if (!display) return 0;
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(wl_display_get_fd(display), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
        return 0;
    return peer.pid;
}

}  // namespace

bool SwayWindow::compositorIsSway() {
    static const bool sway = [] {
        const pid_t pid = compositorProcess();
        if (pid <= 0) return false;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        return comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "sway";
    }();
    return sway;
}

QString SwayWindow::commandSocket() {
    return qEnvironmentVariable("SWAYSOCK");
}

SwayWindow::SwayWindow(QWindow* window, QObject* parent) : QObject(parent), window_(window) {
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible) pending_ = framed_ = false;
    });
}

SwayWindow::~SwayWindow() = default;

void SwayWindow::open(QPoint click, std::function<void()> show) {
    click_ = click;
    pending_ = false;
    tries_ = 0;
    before_.clear();
    show_ = std::move(show);
    if (commandSocket().isEmpty()) {
        const std::function<void()> now = std::exchange(show_, {});
        if (now) now();
        return;
    }
    talk([this](int index, const QByteArray& payload) { opened(index, payload); });
}

void SwayWindow::cancel() {
    show_ = {};
    pending_ = false;
    if (QLocalSocket* socket = std::exchange(socket_, {})) socket->disconnectFromServer();
}

void SwayWindow::place(QPoint click, Where where) {
    click_ = click;
    where_ = std::move(where);
    pending_ = true;
    tries_ = 0;
    if (!socket_) send();
}

void SwayWindow::giveBack() {
    pending_ = false;
    const QString path = commandSocket();
    // On the same screen sway gives the keyboard back by itself; on another
    // it would leave it on the popover's workspace, now empty. Switching
    // to a workspace gives the keyboard to the window that had it there.
    const bool elsewhere = !before_.isEmpty() && beforeOutput_ != output_;
    const QByteArray message = swayMessage(
        runCommand, QStringLiteral("workspace \"%1\"").arg(before_.remove(u'"')).toUtf8());
    before_.clear();
    if (path.isEmpty() || !elsewhere) return;
    auto* socket = new QLocalSocket(this);
    connect(socket, &QLocalSocket::connected, socket,
            [socket, message] { socket->write(message); });
    // Its answer (or none) ends the talk.
    connect(socket, &QLocalSocket::readyRead, socket, &QLocalSocket::disconnectFromServer);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::errorOccurred, socket, &QObject::deleteLater);
    socket->connectToServer(path);
}

void SwayWindow::framed() {
    framed_ = true;
    if (pending_ && !socket_ && !show_) send();
}

void SwayWindow::send() {
    if (commandSocket().isEmpty() || !window_ || !window_->isVisible() || !where_) {
        pending_ = false;
        return;
    }
    // sway has taken every frame committed so far.
    LayerSurface::settle();
    ++tries_;
    sentFramed_ = framed_;
    talk([this](int index, const QByteArray& payload) { answered(index, payload); });
}

void SwayWindow::talk(std::function<void(int, const QByteArray&)> answered) {
    if (QLocalSocket* old = std::exchange(socket_, {})) old->disconnectFromServer();
    auto* socket = new QLocalSocket(this);
    socket_ = socket;
    // The screens' shown workspaces first: their room leaves out the bars'.
    connect(socket, &QLocalSocket::connected, socket,
            [socket] { socket->write(swayMessage(getWorkspaces, {})); });
    auto buffer = std::make_shared<QByteArray>();
    auto index = std::make_shared<int>(0);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer, index, answered] {
        buffer->append(socket->readAll());
        while (buffer->size() >= headerSize && socket_ == socket) {
            std::uint32_t length = 0;
            std::memcpy(&length, buffer->constData() + 6, sizeof length);
            if (buffer->size() < headerSize + qsizetype(length)) return;
            const QByteArray payload = buffer->mid(headerSize, length);
            buffer->remove(0, headerSize + length);
            answered((*index)++, payload);
        }
    });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::errorOccurred, socket, [this, socket] {
        if (socket_ == socket) {
            socket_.clear();
            pending_ = false;
            // Shown all the same, where sway puts it.
            if (const std::function<void()> now = std::exchange(show_, {})) now();
        }
        socket->deleteLater();
    });
    socket->connectToServer(commandSocket());
}

bool SwayWindow::readWorkspaces(const QByteArray& payload, bool first, QRect& room) {
    room = {};
    const QJsonArray workspaces = QJsonDocument::fromJson(payload).array();
    for (const QJsonValue& workspace : workspaces) {
        const QJsonObject object = workspace.toObject();
        const QRect rect = rectOf(object.value(QLatin1String("rect")).toObject());
        const QString output = object.value(QLatin1String("output")).toString();
        if (object.value(QLatin1String("visible")).toBool() && rect.contains(click_)) {
            room = rect;
            output_ = output;
        }
        if (first && object.value(QLatin1String("focused")).toBool()) {
            before_ = object.value(QLatin1String("name")).toString();
            beforeOutput_ = output;
        }
    }
    // The click on a bar lies outside every workspace's room: the room of
    // the screen it is on, then.
    if (room.isEmpty())
        for (const QJsonValue& workspace : workspaces) {
            const QJsonObject object = workspace.toObject();
            const QRect rect = rectOf(object.value(QLatin1String("rect")).toObject());
            if (object.value(QLatin1String("visible")).toBool() && rect.left() <= click_.x() &&
                click_.x() <= rect.right()) {
                room = rect;
                output_ = object.value(QLatin1String("output")).toString();
            }
        }
    return !room.isEmpty();
}

void SwayWindow::opened(int index, const QByteArray& payload) {
    QLocalSocket* socket = socket_;
    if (!socket) return;
    if (index == 0) {
        QRect room;
        if (readWorkspaces(payload, true, room) && !before_.isEmpty() && beforeOutput_ != output_) {
            socket->write(swayMessage(
                runCommand,
                QStringLiteral("focus output \"%1\"").arg(QString(output_).remove(u'"')).toUtf8()));
            return;
        }
    }
    // sway works on the click's screen now (or cannot be told to).
    socket_.clear();
    socket->disconnectFromServer();
    if (const std::function<void()> now = std::exchange(show_, {})) now();
}

void SwayWindow::answered(int index, const QByteArray& payload) {
    QLocalSocket* socket = socket_;
    if (!socket || !window_) return;
    if (index == 0) {
        QRect room;
        if (!readWorkspaces(payload, false, room)) {
            // No shown workspace there: sway's own place stands.
            socket_.clear();
            pending_ = false;
            socket->disconnectFromServer();
            return;
        }
        const QRect place = where_(room);
        // Only while the window has the keyboard: the user may have clicked
        // elsewhere since it opened, and sway then runs this on nothing.
        // Focusing it here would take the keyboard back from the window the
        // user turned to; sway gave it the keyboard when it mapped it.
        const QString criteria = QStringLiteral("[pid=%1 title=\"^%2$\" con_id=__focused__]")
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(QRegularExpression::escape(window_->title())
                                              .replace(u'"', QStringLiteral("\\\"")));
        socket->write(swayMessage(
            runCommand, QStringLiteral("%1 floating enable, border none, move absolute position "
                                       "%2 %3")
                            .arg(criteria)
                            .arg(place.x())
                            .arg(place.y())
                            .toUtf8()));
        return;
    }
    const QJsonArray results = QJsonDocument::fromJson(payload).array();
    bool done = !results.isEmpty();
    for (const QJsonValue& result : results)
        done = done && result.toObject().value(QLatin1String("success")).toBool();
    socket_.clear();
    socket->disconnectFromServer();
    // Matched nothing on a mapped window: it has lost the keyboard, and
    // closes. Not mapped yet: again on its first frame, or now if that has
    // come meanwhile.
    if (done || sentFramed_ || tries_ >= 8)
        pending_ = false;
    else if (framed_)
        send();
}

}  // namespace vesk::platform
