/*
 * Plays the mouse and keyboard of an X display through the XTEST extension and reads pixels back
 * from its root window. An object holds one connection, opened by its constructor and closed by
 * its destructor. Without a connection, clicks and keys return false and look returns a null
 * image. Input requests are queued, then pushed through with XSync before the method returns.
 */
#include "Person.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <string>

namespace vesk::e2e {

Person::Person() : display_(XOpenDisplay(nullptr)) {}

Person::Person(const QString& display, const QString& authority) {
    // Xlib reads the authority file's name from the environment when it
    // connects.
    const QByteArray previous = qgetenv("XAUTHORITY");
    qputenv("XAUTHORITY", authority.toLocal8Bit());
    display_ = XOpenDisplay(display.toLocal8Bit().constData());
    qputenv("XAUTHORITY", previous);
}

Person::~Person() {
    if (display_) XCloseDisplay(display_);
}

bool Person::click(QPoint at) {
    if (!display_) return false;
    // Minus one keeps the pointer on its current screen, and CurrentTime, which is zero, asks for
    // no delay. The move comes first because a button event happens wherever the pointer is.
    XTestFakeMotionEvent(display_, -1, at.x(), at.y(), CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
    return true;
}

bool Person::scrollDown(QPoint at, int notches) {
    if (!display_) return false;
    XTestFakeMotionEvent(display_, -1, at.x(), at.y(), CurrentTime);
    // The wheel's turn towards the person is X's button 5.
    for (int i = 0; i < notches; ++i) {
        XTestFakeButtonEvent(display_, 5, True, CurrentTime);
        XTestFakeButtonEvent(display_, 5, False, CurrentTime);
    }
    XSync(display_, False);
    return true;
}

bool Person::pressWithControl(char key) {
    if (!display_) return false;
    const KeyCode control = XKeysymToKeycode(display_, XK_Control_L);
    const KeyCode letter = XKeysymToKeycode(display_, XStringToKeysym(std::string(1, key).c_str()));
    // Keycode zero means the keyboard map has no key for the symbol. Both are checked before the
    // first press, so a failure never leaves Control held down.
    if (!control || !letter) return false;
    XTestFakeKeyEvent(display_, control, True, CurrentTime);
    XTestFakeKeyEvent(display_, letter, True, CurrentTime);
    XTestFakeKeyEvent(display_, letter, False, CurrentTime);
    XTestFakeKeyEvent(display_, control, False, CurrentTime);
    XSync(display_, False);
    return true;
}

QImage Person::look(const QRect& area) {
    if (!display_) return {};
    const Window root = DefaultRootWindow(display_);
    XWindowAttributes screen{};
    XGetWindowAttributes(display_, root, &screen);
    // XGetImage fails on a rectangle reaching past the screen, so the area is cut to fit: on 1920
    // by 1080, x 1900 with width 100 becomes width 20.
    const QRect seen = (area.isEmpty() ? QRect(0, 0, screen.width, screen.height) : area)
                           .intersected(QRect(0, 0, screen.width, screen.height));
    if (seen.isEmpty()) return {};
    XImage* image = XGetImage(display_, root, seen.x(), seen.y(), unsigned(seen.width()),
                              unsigned(seen.height()), AllPlanes, ZPixmap);
    if (!image) return {};
    // A 24-bit true-colour screen: 32 bits a pixel, blue first.
    const QImage pixels = image->bits_per_pixel == 32
                              ? QImage(reinterpret_cast<const uchar*>(image->data), seen.width(),
                                       seen.height(), image->bytes_per_line, QImage::Format_RGB32)
                                    .copy()
                              : QImage();
    // This frees the pixel data too, hence the copy above: a QImage built over a foreign buffer
    // does not own it.
    XDestroyImage(image);
    return pixels;
}

}  // namespace vesk::e2e
