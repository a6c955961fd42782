// Whether the user moves the focus with the keyboard in a window: the panel
// frames the focused control only then. A press of Tab or Shift+Tab in the
// item's window turns it on before the focus moves; a press of a mouse
// button, a touch or a pen turns it off before the control under it takes
// the press. Focus that moves for any other reason (the window coming to the
// front after a click on the tray icon, a control focused by the program)
// leaves it as it is, so a popover opened with the mouse shows no ring.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QQuickItem>

#include <optional>

class QEvent;

namespace vesk {

class KeyboardNavigation : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active NOTIFY activeChanged FINAL)

public:
    explicit KeyboardNavigation(QQuickItem* parent = nullptr);
    ~KeyboardNavigation() override;

    bool active() const { return active_; }
    // Off, as at each opening of the popover.
    Q_INVOKABLE void reset() { setActive(false); }

    // What an event of the window makes of it: on for a press of Tab or
    // Shift+Tab, off for a press of a pointer, nothing for any other event.
    static std::optional<bool> after(const QEvent& event);

signals:
    void activeChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setActive(bool active);
    void watch(QQuickWindow* window);

    QPointer<QQuickWindow> window_;
    bool active_ = false;
};

}  // namespace vesk
