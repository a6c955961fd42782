#include "ClickCover.h"

#include "LayerSurface.h"

#include <QGuiApplication>
#include <QLocalSocket>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRasterWindow>
#include <QScreen>

#include <cstdint>
#include <cstring>

namespace vesk::platform {

namespace {

// sway's command socket speaks i3's message format: a magic word, the
// payload's length and the message's type, in the machine's byte order.
QByteArray swayCommand(const QByteArray& command) {
    constexpr std::uint32_t runCommand = 0;
    const auto length = std::uint32_t(command.size());
    QByteArray message("i3-ipc");
    message.append(reinterpret_cast<const char*>(&length), sizeof length);
    message.append(reinterpret_cast<const char*>(&runCommand), sizeof runCommand);
    message.append(command);
    return message;
}

QByteArray buttonName(Qt::MouseButton button) {
    switch (button) {
        case Qt::RightButton:
            return QByteArrayLiteral("button3");
        case Qt::MiddleButton:
            return QByteArrayLiteral("button2");
        default:
            return QByteArrayLiteral("button1");
    }
}

}  // namespace

class ClickCover::Surface final : public QRasterWindow {
public:
    explicit Surface(ClickCover& owner) : owner_(owner) {
        QSurfaceFormat format;
        format.setAlphaBufferSize(8);
        setFormat(format);
        setTitle(QStringLiteral("Vesk"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRect(QPoint(0, 0), size()), Qt::transparent);
    }
    void mousePressEvent(QMouseEvent* event) override {
        pressed_ = event->button();
        event->accept();
    }
    // The click counts once it is over: its release would otherwise go to
    // whatever lay under the cover without its press.
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        if (event->button() != pressed_) return;
        pressed_ = Qt::NoButton;
        owner_.button_ = buttonName(event->button());
        // The cover lies over the whole of its screen.
        owner_.clickedAt_ =
            event->position().toPoint() + (screen() ? screen()->geometry().topLeft() : QPoint());
        emit owner_.clicked();
    }

private:
    ClickCover& owner_;
    Qt::MouseButton pressed_ = Qt::NoButton;
};

ClickCover::ClickCover(QObject* parent) : QObject(parent) {}

ClickCover::~ClickCover() {
    layer_.reset();
    window_.reset();
}

bool ClickCover::show(QScreen* screen) {
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen || !LayerSurface::available()) return false;
    if (!window_) {
        window_ = std::make_unique<Surface>(*this);
        layer_ = std::make_unique<LayerSurface>(window_.get(), LayerSurface::Role::cover);
    }
    constexpr Qt::Edges everyEdge = Qt::TopEdge | Qt::BottomEdge | Qt::LeftEdge | Qt::RightEdge;
    return layer_->show(screen, {everyEdge, {}, screen->geometry().size()});
}

void ClickCover::hide() {
    if (layer_) layer_->hide();
}

bool ClickCover::isShown() const {
    return layer_ && layer_->isShown();
}

QString ClickCover::commandSocket() {
    return qEnvironmentVariable("SWAYSOCK");
}

void ClickCover::passOn() {
    const QString path = commandSocket();
    if (path.isEmpty() || button_.isEmpty()) return;
    // The compositor has to have taken the cover and the popover away
    // first, or the click would land on them again.
    LayerSurface::settle();
    // The pointer is first made to enter whatever now lies under it.
    const QByteArray message = swayCommand("seat - cursor move 0 0; seat - cursor press " +
                                           button_ + "; seat - cursor release " + button_);
    button_.clear();
    auto* socket = new QLocalSocket(this);
    connect(socket, &QLocalSocket::connected, socket,
            [socket, message] { socket->write(message); });
    // Its answer (or none) ends the talk.
    connect(socket, &QLocalSocket::readyRead, socket, &QLocalSocket::disconnectFromServer);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::errorOccurred, socket, &QObject::deleteLater);
    socket->connectToServer(path);
}

}  // namespace vesk::platform
