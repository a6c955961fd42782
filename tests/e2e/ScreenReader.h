// The program as an assistive technology meets it, from outside its process:
// the session's accessibility bus (org.a11y.Bus, started by the test with
// accessibility on, as a desktop with a screen reader has it), each program's
// tree of accessible objects with their names, roles, states and places on
// the screen. The tests find what a person would look for by its name and
// read what it says; where it is on the screen tells the person's mouse
// where to click.
#pragma once

#include <QDBusConnection>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

namespace vesk::e2e {

class ScreenReader {
public:
    struct Node {
        QString service;
        QString path;
        QString name{};
        QString window{};      // the name of the top-level object it lies in
        QString windowPath{};  // and its path
    };

    // Joins the accessibility bus the session names (the test's own session,
    // or the one at `sessionAddress`); empty on success, else why not.
    QString join(const QString& sessionAddress = {});

    // The bus name of the application of process `pid`; empty until it has
    // joined the accessibility bus.
    QString applicationOf(qint64 pid) const;

    // The application's objects on the screen (showing), depth first; a
    // look that takes too long gives what it found by then.
    QList<Node> showing(const QString& application) const;
    // Whether one of the application's windows on the screen holds, near
    // its top, a showing object named `name` (a panel's pane): a few calls,
    // bounded in time; nothing when the bus did not answer them all, so a
    // slow look is never taken for a window that is not there.
    std::optional<bool> windowShows(const QString& application, const QString& name) const;
    // The first showing object the condition accepts.
    std::optional<Node> find(const QString& application,
                             const std::function<bool(const Node&)>& wanted) const;
    std::optional<Node> named(const QString& application, const QString& name) const;

    // Where the object lies on the screen.
    QRect extents(const Node& node) const;
    // The object's text (a field's content).
    QString text(const Node& node) const;
    // Whether the object has the focus within its window, and whether the
    // window it lies in is the active one (the keyboard's).
    bool isFocused(const Node& node) const;
    bool inActiveWindow(const Node& node) const;
    // The object's own action (a button's press), as a screen reader's user
    // takes it.
    bool press(const Node& node) const;

    // What the application shows, one object a line, for a failure's message.
    QString dump(const QString& application) const;

private:
    QDBusConnection bus_ = QDBusConnection(QString());
};

}  // namespace vesk::e2e
