#include "HelperScreen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <QStringList>

namespace vesk::test {

struct HelperScreen::X {
    Display* display = nullptr;
    ~X() {
        if (display) XCloseDisplay(display);
    }
};

HelperScreen::HelperScreen() : x_(std::make_unique<X>()) {
    // Xvfb names the display it took on the descriptor it is given: here
    // its standard output.
    server_.setProgram(QStringLiteral("Xvfb"));
    server_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                          QStringLiteral("-screen"), QStringLiteral("0"),
                          QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp"), QStringLiteral("-noreset")});
    server_.setProcessChannelMode(QProcess::SeparateChannels);
    server_.setStandardErrorFile(QProcess::nullDevice());
    server_.start();
    if (!server_.waitForStarted(30000)) {
        failure_ = QStringLiteral("Xvfb does not start");
        return;
    }
    while (!server_.canReadLine() && server_.state() == QProcess::Running)
        server_.waitForReadyRead(30000);
    const QByteArray number = server_.readLine().trimmed();
    if (number.isEmpty()) {
        failure_ = QStringLiteral("Xvfb named no display");
        return;
    }
    name_ = ':' + number;
    x_->display = XOpenDisplay(name_.constData());
    if (!x_->display) failure_ = QStringLiteral("the display %1 does not answer").arg(name_);
}

HelperScreen::~HelperScreen() {
    x_.reset();
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();
        if (!server_.waitForFinished(10000)) server_.kill();
        server_.waitForFinished(10000);
    }
}

namespace {

QString titleOf(Display* display, Window window) {
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QString title;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        title = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(count));
        XFree(data);
    }
    return title;
}

qint64 pidOf(Display* display, Window window) {
    const Atom netPid = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    qint64 pid = 0;
    if (XGetWindowProperty(display, window, netPid, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        if (count == 1 && format == 32) pid = qint64(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return pid;
}

}  // namespace

unsigned long HelperScreen::window(qint64 pid, const QString& title) const {
    Display* display = x_->display;
    if (!display) return 0;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    // Topmost first: the last child is stacked highest.
    for (unsigned int i = count; i-- > 0 && !found;) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, children[i], &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        if (pidOf(display, children[i]) != pid) continue;
        if (!title.isEmpty() && !titleOf(display, children[i]).contains(title)) continue;
        found = children[i];
    }
    if (children) XFree(children);
    return found;
}

QRect HelperScreen::geometry(unsigned long window) const {
    Display* display = x_->display;
    XWindowAttributes attributes{};
    if (!display || !XGetWindowAttributes(display, window, &attributes)) return {};
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return QRect(x, y, attributes.width, attributes.height);
}

void HelperScreen::click(unsigned long window, QPoint at) {
    Display* display = x_->display;
    if (!display) return;
    const QRect where = geometry(window);
    XTestFakeMotionEvent(display, DefaultScreen(display), where.x() + at.x(), where.y() + at.y(),
                         CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

void HelperScreen::key(unsigned long window, unsigned long keysym, bool control) {
    Display* display = x_->display;
    if (!display) return;
    // No window manager gives the focus here: the window takes it as a
    // click on it would.
    focus(window);
    const KeyCode ctrl = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode code = XKeysymToKeycode(display, keysym);
    if (control) XTestFakeKeyEvent(display, ctrl, True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (control) XTestFakeKeyEvent(display, ctrl, False, CurrentTime);
    XSync(display, False);
}

void HelperScreen::close(unsigned long window) {
    Display* display = x_->display;
    if (!display) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

void HelperScreen::focus(unsigned long window) {
    Display* display = x_->display;
    if (!display) return;
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
}

QImage HelperScreen::grab(unsigned long window, QRect area) const {
    Display* display = x_->display;
    if (!display || area.isEmpty()) return {};
    XImage* image = XGetImage(display, window, area.x(), area.y(), unsigned(area.width()),
                              unsigned(area.height()), AllPlanes, ZPixmap);
    if (!image) return {};
    QImage out(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            out.setPixel(x, y, QRgb(XGetPixel(image, x, y)) | 0xff000000u);
    XDestroyImage(image);
    return out;
}

}  // namespace vesk::test
