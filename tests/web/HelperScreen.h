// A display of the test's own for the web helper's windows: a private Xvfb
// that the helper draws on (started with QT_QPA_PLATFORM=xcb), where the
// test acts as the user does: clicks, keys, and the close a window manager
// asks for. No other test shares it, so no other window takes the focus.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>

#include <memory>

namespace vesk::test {

class HelperScreen {
public:
    HelperScreen();
    ~HelperScreen();
    HelperScreen(const HelperScreen&) = delete;
    HelperScreen& operator=(const HelperScreen&) = delete;

    // Why the display is not there (empty when it is).
    QString failure() const { return failure_; }
    // ":N", for the helper's DISPLAY.
    QByteArray name() const { return name_; }

    // The shown top-level window of process `pid` whose title contains
    // `title` (any shown window of it when empty); 0 when there is none.
    unsigned long window(qint64 pid, const QString& title = {}) const;
    // Where the window is on the screen.
    QRect geometry(unsigned long window) const;

    // The user clicks at `at` in the window.
    void click(unsigned long window, QPoint at);
    // The user gives the window the keyboard and presses a key (an X key
    // symbol) with Control held or not.
    void key(unsigned long window, unsigned long keysym, bool control = false);
    // The user closes the window (what its close button asks for).
    void close(unsigned long window);
    // The user gives the keyboard to the window.
    void focus(unsigned long window);
    // What the window shows in `area` (its own coordinates).
    QImage grab(unsigned long window, QRect area) const;

private:
    struct X;
    std::unique_ptr<X> x_;
    QProcess server_;
    QByteArray name_;
    QString failure_;
};

}  // namespace vesk::test
