// What a person does at a machine, from outside the program: points and
// clicks with the mouse and presses keys on the keyboard of a display (the
// X server's test input, as real devices' events), and looks at its screen
// (the display's pixels).
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

using Display = struct _XDisplay;

namespace vesk::e2e {

class Person {
public:
    // At the display DISPLAY names (the test's own).
    Person();
    // At another display, reached with its authority file.
    Person(const QString& display, const QString& authority);
    ~Person();
    Person(const Person&) = delete;
    Person& operator=(const Person&) = delete;

    bool isThere() const { return display_ != nullptr; }

    // A left click at a point of the screen.
    bool click(QPoint at);
    // The mouse wheel turned `notches` steps down over a point.
    bool scrollDown(QPoint at, int notches);
    // A key pressed and released with Control held: `key` is a letter.
    bool pressWithControl(char key);
    // The screen's pixels within `area` (the whole screen when empty).
    QImage look(const QRect& area = {});

private:
    Display* display_ = nullptr;
};

}  // namespace vesk::e2e
