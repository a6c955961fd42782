/*
 * Carries out the menu's window actions through Qt's window calls. Hiding, showing again and
 * arranging go over the visible top-level windows, popups aside, while the others act on the
 * focused window alone. A true result means that a window was asked, not that the window manager
 * has obeyed.
 */
#include "WindowCommands.h"

#include <QGuiApplication>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace vesk::WindowCommands {

bool handles(const QString& action) {
    return action == u"performClose:" || action == u"performMiniaturize:" ||
           action == u"performZoom:" || action == u"toggleFullScreen:" || action == u"hide:" ||
           action == u"unhideAllApplications:" || action == u"arrangeInFront:";
}

bool perform(const QString& action) {
    if (action == u"hide:" || action == u"unhideAllApplications:" || action == u"arrangeInFront:") {
        bool any = false;
        for (QWindow* w : QGuiApplication::topLevelWindows()) {
            // Qt still counts a minimized window as visible, so the windows to restore pass this
            // check; those not shown at all are left out.
            if (!w->isVisible() || w->flags().testFlag(Qt::Popup)) continue;
            if (action == u"hide:") {
                w->showMinimized();
            } else if (action == u"arrangeInFront:") {
                w->raise();
            } else {
                // Only what "Скрыть Vesk" hid comes back.
                if (!w->windowStates().testFlag(Qt::WindowMinimized)) continue;
                w->showNormal();
            }
            any = true;
        }
        return any;
    }
    QWindow* w = QGuiApplication::focusWindow();
    if (!w) return false;
    if (action == u"performClose:")
        w->close();
    else if (action == u"performMiniaturize:")
        w->showMinimized();
    else if (action == u"performZoom:")
        w->windowStates().testFlag(Qt::WindowMaximized) ? w->showNormal() : w->showMaximized();
    else if (action == u"toggleFullScreen:")
        w->windowStates().testFlag(Qt::WindowFullScreen) ? w->showNormal() : w->showFullScreen();
    else
        return false;
    return true;
}

}  // namespace vesk::WindowCommands
