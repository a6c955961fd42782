// The main menu's keys in every window of the program: a key press that
// stands for a menu item runs its command before the window's content sees
// it; a key no answerer takes goes on to the content (editing keys reach the
// page as typed).
#pragma once

#include <QKeyCombination>
#include <QObject>

#include <functional>

namespace vesk {

class MenuKeys : public QObject {
    Q_OBJECT
public:
    // `handle` runs the command of a key; true when it was taken.
    explicit MenuKeys(std::function<bool(QKeyCombination)> handle, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool(QKeyCombination)> handle_;
};

}  // namespace vesk
