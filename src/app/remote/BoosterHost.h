// The booster window as the application's owner uses it. The booster window
// stands behind it in the program; tests script it.
#pragma once

#include <functional>

namespace vesk {

class BoosterHost {
public:
    virtual ~BoosterHost() = default;

    // Run when the window closes; the owner drops this object.
    std::function<void()> onClose;
    // Run when the window comes to the front (shown or focused).
    std::function<void()> onFront;

    virtual void show() = 0;
    // Pushes the model's new state to the page.
    virtual void render() = 0;
    // Exists, is visible, not minimised and exposed.
    virtual bool isShown() const = 0;
};

}  // namespace vesk
