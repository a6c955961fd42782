// The X server's test input (XTest): the seat of a compositor that runs on
// its X11 backend inside the test's Xvfb (sway, KWin, phoc) reads it.
// Included last: Xlib's macros would clash with Qt's names.
#pragma once

#include <QByteArray>
#include <QPoint>

#include <string>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace vesk::e2e {

class Hands {
public:
    explicit Hands(const QByteArray& display) : x_(XOpenDisplay(display.constData())) {}
    ~Hands() {
        if (x_) XCloseDisplay(x_);
    }
    Hands(const Hands&) = delete;
    Hands& operator=(const Hands&) = delete;
    bool ok() const { return x_ != nullptr; }

    // The pointer moved to `at`, no button pressed.
    void move(QPoint at) {
        XTestFakeMotionEvent(x_, -1, at.x(), at.y(), CurrentTime);
        XSync(x_, False);
    }
    void click(QPoint at) {
        XTestFakeMotionEvent(x_, -1, at.x(), at.y(), CurrentTime);
        XSync(x_, False);
        XTestFakeButtonEvent(x_, 1, True, CurrentTime);
        XTestFakeButtonEvent(x_, 1, False, CurrentTime);
        XSync(x_, False);
    }
    // The left button pressed at `from`, the pointer moved to `to` in steps
    // with the button held, and released there.
    void drag(QPoint from, QPoint to) {
        XTestFakeMotionEvent(x_, -1, from.x(), from.y(), CurrentTime);
        XSync(x_, False);
        XTestFakeButtonEvent(x_, 1, True, CurrentTime);
        XSync(x_, False);
        constexpr int steps = 8;
        for (int i = 1; i <= steps; ++i) {
            const QPoint at = from + (to - from) * i / steps;
            XTestFakeMotionEvent(x_, -1, at.x(), at.y(), CurrentTime);
            XSync(x_, False);
        }
        XTestFakeButtonEvent(x_, 1, False, CurrentTime);
        XSync(x_, False);
    }
    // One notch of the wheel, down, at `at`.
    void wheel(QPoint at) {
        XTestFakeMotionEvent(x_, -1, at.x(), at.y(), CurrentTime);
        XSync(x_, False);
        XTestFakeButtonEvent(x_, 5, True, CurrentTime);
        XTestFakeButtonEvent(x_, 5, False, CurrentTime);
        XSync(x_, False);
    }
    void press(KeySym key) {
        const KeyCode code = XKeysymToKeycode(x_, key);
        XTestFakeKeyEvent(x_, code, True, CurrentTime);
        XTestFakeKeyEvent(x_, code, False, CurrentTime);
        XSync(x_, False);
    }
    void type(const char* letters) {
        for (const char* c = letters; *c; ++c) press(XStringToKeysym(std::string(1, *c).c_str()));
    }

private:
    Display* x_;
};

}  // namespace vesk::e2e
