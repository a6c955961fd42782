// Clear surfaces over every screen, bars included, under a popover on the
// screen's layer (LayerSurface): a click anywhere outside the popover lands
// on them, so the popover can close as the desktop's own menus do. A Wayland
// client hears nothing of clicks on other clients' windows, and on sway 1.7
// a popover on the layer keeps the keyboard while it is shown whatever the
// user clicks, so losing the focus never tells it.
//
// The click itself belongs to what lies under the cover: once the cover and
// the popover are hidden, passOn() has the compositor press and release the
// same button where the pointer is (through sway's command socket, the one
// compositor that needs it and offers it), and the window clicked takes the
// click and the keyboard as if no popover had been there. Elsewhere the
// click only closes the popover.
#pragma once

#include <QObject>
#include <QPoint>

#include <memory>
#include <vector>

namespace vesk::platform {

class LayerSurface;

class ClickCover : public QObject {
    Q_OBJECT
public:
    explicit ClickCover(QObject* parent = nullptr);
    ~ClickCover() override;

    // Covers every screen; false when the compositor takes no cover.
    bool show();
    void hide();
    bool isShown() const;

    // Gives the last click on the cover to whatever is now under the
    // pointer. Call once the cover and the popover are hidden.
    void passOn();
    // Where the last click on the cover was, in global coordinates.
    QPoint lastClick() const { return clickedAt_; }

    // The compositor's command socket, where it has one (sway's): empty
    // where clicks cannot be handed on.
    static QString commandSocket();

signals:
    // A click (its button released) on the cover, outside the popover.
    void clicked();

private:
    class Surface;
    struct Sheet;
    std::vector<std::unique_ptr<Sheet>> sheets_;
    // The compositor's name of the button of the last click, and where.
    QByteArray button_;
    QPoint clickedAt_;
};

}  // namespace vesk::platform
