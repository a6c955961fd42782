#include "ClickCover.h"

#include "LayerSurface.h"

#include <QGuiApplication>
#include <QLocalSocket>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRasterWindow>
#include <QScreen>

#include <algorithm>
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

// One clear surface on one screen.
struct ClickCover::Sheet {
    QPointer<QScreen> screen;
    std::unique_ptr<Surface> window;
    std::unique_ptr<LayerSurface> layer;
    ~Sheet() { layer.reset(); }
};

ClickCover::ClickCover(QObject* parent) : QObject(parent) {}

ClickCover::~ClickCover() = default;

bool ClickCover::show() {
    if (!LayerSurface::available()) return false;
    // Screens come and go: a sheet whose screen went goes with it.
    std::erase_if(sheets_, [](const std::unique_ptr<Sheet>& sheet) { return !sheet->screen; });
    bool shown = false;
    for (QScreen* screen : QGuiApplication::screens()) {
        auto at = std::find_if(sheets_.begin(), sheets_.end(),
                               [screen](const auto& sheet) { return sheet->screen == screen; });
        if (at == sheets_.end()) {
            auto sheet = std::make_unique<Sheet>();
            sheet->screen = screen;
            sheet->window = std::make_unique<Surface>(*this);
            sheet->layer =
                std::make_unique<LayerSurface>(sheet->window.get(), LayerSurface::Role::cover);
            at = sheets_.insert(sheets_.end(), std::move(sheet));
        }
        constexpr Qt::Edges everyEdge = Qt::TopEdge | Qt::BottomEdge | Qt::LeftEdge | Qt::RightEdge;
        shown = (*at)->layer->show(screen, {everyEdge, {}, screen->geometry().size()}) || shown;
    }
    return shown;
}

void ClickCover::hide() {
    for (const auto& sheet : sheets_) sheet->layer->hide();
}

bool ClickCover::isShown() const {
    return std::any_of(sheets_.cbegin(), sheets_.cend(),
                       [](const auto& sheet) { return sheet->layer->isShown(); });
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
