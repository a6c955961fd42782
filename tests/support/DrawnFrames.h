// Waiting on a Qt Quick window's own frames rather than on the clock: what a
// test checks after "a few frames" holds on a slow machine as on a fast one.
#pragma once

#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace quelt::test {

// Waits until `window` has drawn `count` more frames, each asked for here,
// so that whatever runs from frame to frame has had them; false when a frame
// does not come within ten seconds.
inline bool drawFrames(QQuickWindow& window, int count = 3) {
    QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
    for (int i = 0; i < count; ++i) {
        window.update();
        if (!QTest::qWaitFor([&] { return swapped.size() > i; }, 10000)) return false;
    }
    return true;
}

}  // namespace quelt::test
