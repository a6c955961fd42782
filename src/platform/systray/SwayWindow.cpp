#include "SwayWindow.h"

#include "TrayLog.h"

#include "LayerSurface.h"
#include "SwayIpc.h"

#include <qpa/qplatformnativeinterface.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScreen>
#include <QWindow>

#include <wayland-client.h>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

namespace vesk::platform {

namespace {

using Answered = std::function<void(int index, const QByteArray& payload)>;

// The value `config` gives a setting of sway's (its last line wins), one of
// `values` ("a|b|c"); `otherwise` where it is silent.
QString configured(const QString& config, const QString& setting, const QString& values,
                   const QString& otherwise) {
    const QRegularExpression line(QStringLiteral("^\\s*%1\\s+(%2)\\s*$").arg(setting, values),
                                  QRegularExpression::MultilineOption);
    QString value = otherwise;
    for (auto it = line.globalMatch(config); it.hasNext();) value = it.next().captured(1);
    return value;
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

// The process listening on the socket at `path` (0: none there). The
// listener is known as soon as the connection waits in its backlog, before
// it is accepted; the connection is closed unused.
pid_t listenerOf(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    if (name.isEmpty() || std::size_t(name.size()) >= sizeof address.sun_path) return 0;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    // sway listens with a backlog of three: while other programs' talks
    // wait in it (swaymsg, bars), a connection waits for room rather than
    // taking a busy sway for none. A socket nobody ever accepts on is not
    // waited on longer than this.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    const timeval patience{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    ucred peer{};
    socklen_t length = sizeof peer;
    const bool reached =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0;
    ::close(fd);
    return reached ? peer.pid : 0;
}

// The command socket the compositor itself listens on, if it speaks sway's
// protocol: sway makes it beside its Wayland socket, named after its
// process ("sway-ipc.UID.PID.sock"), whatever the compositor's program is
// called.
QString socketOfCompositor() {
    const pid_t compositor = compositorProcess();
    if (compositor <= 0) return {};
    QStringList folders;
    const QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.startsWith(u'/')) folders << QFileInfo(display).absolutePath();
    folders << qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString pattern = QStringLiteral("sway-ipc.*.%1.sock").arg(compositor);
    for (const QString& folder : folders) {
        if (folder.isEmpty()) continue;
        for (const QString& name : QDir(folder).entryList({pattern}, QDir::System)) {
            const QString path = QDir(folder).filePath(name);
            if (listenerOf(path) == compositor) return path;
        }
    }
    return {};
}

}  // namespace

bool SwayWindow::compositorIsSway() {
    // By what the compositor offers, not by its program's name: sway's
    // command socket, made by the compositor's own process.
    static const bool sway = [] {
        const pid_t compositor = compositorProcess();
        if (compositor <= 0) return false;
        const QString told = qEnvironmentVariable("SWAYSOCK");
        return (!told.isEmpty() && listenerOf(told) == compositor) ||
               !socketOfCompositor().isEmpty();
    }();
    return sway;
}

QString SwayWindow::commandSocket() {
    // As sway tells the programs it starts; a program started otherwise (a
    // user service, an autostart that drops SWAYSOCK) finds it beside the
    // display's socket.
    const QString told = qEnvironmentVariable("SWAYSOCK");
    if (!told.isEmpty()) return told;
    static const QString found = socketOfCompositor();
    return found;
}

SwayWindow::SwayWindow(QWindow* window, QObject* parent) : QObject(parent), window_(window) {
    patience_.setSingleShot(true);
    patience_.setInterval(patienceMs);
    connect(&patience_, &QTimer::timeout, this, [this] {
        qCWarning(logTray) << "sway has not answered yet - the popover stands where sway puts it";
        showNow();
    });
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (visible) return;
        pending_ = framed_ = false;
        cover_.uncover();
    });
    connect(&cover_, &BarCover::clicked, this, &SwayWindow::outsideClicked);
}

SwayWindow::~SwayWindow() = default;

void SwayWindow::open(QPoint click, std::function<void()> show) {
    // What the last closing still has to tell sway: sway is told not to
    // follow the pointer again now, and the keyboard goes to the click's
    // screen.
    endBack();
    click_ = click;
    pending_ = false;
    answersBadly_ = false;
    tries_ = 0;
    before_.clear();
    show_ = std::move(show);
    if (commandSocket().isEmpty()) return showNow();
    talk([this](int index, const QByteArray& payload) { opened(index, payload); });
    patience_.start();
}

void SwayWindow::showNow() {
    patience_.stop();
    // A talk still under way belongs to the opening: the placing after the
    // show starts its own.
    endTalk();
    if (const std::function<void()> now = std::exchange(show_, {})) now();
}

void SwayWindow::cancel() {
    show_ = {};
    pending_ = false;
    cover_.uncover();
    patience_.stop();
    endTalk();
}

void SwayWindow::place(QPoint click, Where where) {
    click_ = click;
    where_ = std::move(where);
    pending_ = true;
    tries_ = 0;
    if (!ipc_) send();
}

void SwayWindow::closed(bool hadKeyboard) {
    pending_ = false;
    cover_.uncover();
    const QString path = commandSocket();
    // On the same screen sway gives the keyboard back by itself; on another
    // it would leave it on the popover's workspace, now empty. Switching
    // to a workspace gives the keyboard to the window that had it there.
    const bool elsewhere = hadKeyboard && !before_.isEmpty() && beforeOutput_ != output_;
    const QString workspace = QString(before_).remove(u'"');
    before_.clear();
    const bool following = std::exchange(toldNotToFollow_, false);
    if (path.isEmpty() || (!elsewhere && !following)) return;
    endBack();
    // sway moves the pointer to the screen it switches to: the pointer
    // stays where the user left it. The settings are put back as the
    // configuration has them (sway's defaults where it is silent).
    auto* ipc = new SwayIpc(path, this);
    back_ = ipc;
    connect(ipc, &SwayIpc::failed, ipc, &QObject::deleteLater);
    connect(
        ipc, &SwayIpc::answered, ipc,
        [ipc, workspace, elsewhere, following](int index, const QByteArray& payload) {
            if (index > 0) {
                ipc->close();
                ipc->deleteLater();
                return;
            }
            const QString config =
                QJsonDocument::fromJson(payload).object().value(QLatin1String("config")).toString();
            // Following the pointer comes back last: sway would turn the
            // keyboard to the screen under the pointer as it switches.
            QStringList commands;
            if (elsewhere)
                commands << QStringLiteral("mouse_warping none")
                         << QStringLiteral("workspace \"%1\"").arg(workspace)
                         << QStringLiteral("mouse_warping %1")
                                .arg(configured(config, QStringLiteral("mouse_warping"),
                                                QStringLiteral("output|container|none"),
                                                QStringLiteral("output")));
            if (following)
                commands << QStringLiteral("focus_follows_mouse %1")
                                .arg(configured(config, QStringLiteral("focus_follows_mouse"),
                                                QStringLiteral("yes|no|always"),
                                                QStringLiteral("yes")));
            ipc->send(SwayIpc::runCommand, commands.join(QStringLiteral("; ")).toUtf8());
        });
    ipc->send(getConfig, {});
}

void SwayWindow::endBack() {
    if (SwayIpc* earlier = std::exchange(back_, {})) {
        earlier->close();
        earlier->deleteLater();
    }
}

void SwayWindow::framed() {
    framed_ = true;
    if (pending_ && !ipc_ && !show_) send();
}

void SwayWindow::send() {
    if (commandSocket().isEmpty() || answersBadly_ || !window_ || !window_->isVisible() ||
        !where_) {
        pending_ = false;
        return;
    }
    // sway has taken every frame committed so far.
    LayerSurface::settle();
    ++tries_;
    sentFramed_ = framed_;
    talk([this](int index, const QByteArray& payload) { answered(index, payload); });
}

void SwayWindow::talk(Answered answered) {
    endTalk();
    auto* ipc = new SwayIpc(commandSocket(), this);
    ipc_ = ipc;
    connect(ipc, &SwayIpc::answered, this,
            [this, ipc, answered](int index, const QByteArray& payload) {
                if (ipc_ == ipc) answered(index, payload);
            });
    connect(ipc, &SwayIpc::failed, this, [this, ipc] {
        ipc->deleteLater();
        if (ipc_ != ipc) return;
        ipc_.clear();
        pending_ = false;
        // sway answers this opening badly: it is not asked to place it.
        answersBadly_ = true;
        // Shown all the same, where sway puts it.
        showNow();
    });
    // The screens' shown workspaces first: their room leaves out the bars'.
    ipc->send(SwayIpc::getWorkspaces, {});
}

void SwayWindow::endTalk() {
    if (SwayIpc* ipc = std::exchange(ipc_, {})) {
        ipc->close();
        ipc->deleteLater();
    }
}

bool SwayWindow::readWorkspaces(const QByteArray& payload, bool first, QRect& room) {
    room = {};
    const QJsonArray workspaces = QJsonDocument::fromJson(payload).array();
    for (const QJsonValue& workspace : workspaces) {
        const QJsonObject object = workspace.toObject();
        const QRect rect = SwayIpc::rectOf(object.value(QLatin1String("rect")).toObject());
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
            const QRect rect = SwayIpc::rectOf(object.value(QLatin1String("rect")).toObject());
            if (object.value(QLatin1String("visible")).toBool() && rect.left() <= click_.x() &&
                click_.x() <= rect.right()) {
                room = rect;
                output_ = object.value(QLatin1String("output")).toString();
            }
        }
    return !room.isEmpty();
}

void SwayWindow::opened(int index, const QByteArray& payload) {
    SwayIpc* ipc = ipc_;
    if (!ipc) return;
    if (index == 0) {
        // With sway's focus_follows_mouse (on unless configured off), the
        // pointer passing over another window on its way would take the
        // keyboard, and so close the popover: while it is open, only a
        // click turns the keyboard elsewhere. The closing puts the setting
        // back.
        QString command = QStringLiteral("focus_follows_mouse no");
        QRect room;
        if (readWorkspaces(payload, true, room) && !before_.isEmpty() && beforeOutput_ != output_)
            command += QStringLiteral("; focus output \"%1\"").arg(QString(output_).remove(u'"'));
        toldNotToFollow_ = true;
        ipc->send(SwayIpc::runCommand, command.toUtf8());
        return;
    }
    // sway works on the click's screen now (or cannot be told to).
    showNow();
}

void SwayWindow::answered(int index, const QByteArray& payload) {
    SwayIpc* ipc = ipc_;
    if (!ipc || !window_) return;
    if (index == 0) {
        QRect room;
        if (!readWorkspaces(payload, false, room)) {
            // No shown workspace there: sway's own place stands.
            endTalk();
            pending_ = false;
            return;
        }
        const QRect place = where_(room);
        if (!cover_.isCovering()) {
            const QList<QScreen*> screens = QGuiApplication::screens();
            const auto named = std::find_if(screens.cbegin(), screens.cend(),
                                            [this](QScreen* s) { return s->name() == output_; });
            if (QScreen* screen = named != screens.cend() ? *named : nullptr)
                cover_.cover(screen, BarCover::barsOf(screen->geometry(), room));
        }
        // Only while the window has the keyboard: the user may have clicked
        // elsewhere since it opened, and sway then runs this on nothing.
        // Focusing it here would take the keyboard back from the window the
        // user turned to; sway gave it the keyboard when it mapped it.
        const QString criteria = QStringLiteral("[pid=%1 title=\"^%2$\" con_id=__focused__]")
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(QRegularExpression::escape(window_->title())
                                              .replace(u'"', QStringLiteral("\\\"")));
        ipc->send(SwayIpc::runCommand,
                  QStringLiteral("%1 floating enable, border none, move absolute position %2 %3")
                      .arg(criteria)
                      .arg(place.x())
                      .arg(place.y())
                      .toUtf8());
        return;
    }
    const QJsonArray results = QJsonDocument::fromJson(payload).array();
    bool done = !results.isEmpty();
    for (const QJsonValue& result : results)
        done = done && result.toObject().value(QLatin1String("success")).toBool();
    endTalk();
    // Matched nothing on a mapped window: it has lost the keyboard, and
    // closes. Not mapped yet: again on its first frame, or now if that has
    // come meanwhile.
    if (done || sentFramed_ || tries_ >= 8)
        pending_ = false;
    else if (framed_)
        send();
}

}  // namespace vesk::platform
