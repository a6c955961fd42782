// The main menu's commands on the cinema page (reload, back and forward,
// search, going to a section, zoom) and the editing commands its menu bar
// gives the page, with whether each can act now.
#pragma once

#include "menu/MenuActions.h"

#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

class QQuickWindow;

namespace vesk {

class PageLoads;
class PageLook;

class PageCommands {
public:
    struct Parts {
        QQuickWindow* window = nullptr;
        QObject* view = nullptr;
        PageLoads* loads = nullptr;
        PageLook* look = nullptr;
        // Runs a script in the page's own world.
        std::function<void(const QString&)> runInPage;
        // A zoom command's new zoom, for the owner's settings.
        std::function<void(double)> zoomChosen;
    };

    explicit PageCommands(Parts parts);

    // `argument` is the path of `go`; any other command ignores it.
    void perform(PageCommand command, const QVariant& argument = {});
    bool validate(PageCommand command) const;
    // A section of the cinema site: in the page as its own link would go,
    // or loaded when no cinema page shows.
    void go(const QString& path);
    void search();

private:
    void edit(int action);

    QPointer<QQuickWindow> window_;
    QPointer<QObject> view_;
    PageLoads& loads_;
    PageLook& look_;
    std::function<void(const QString&)> runInPage_;
    std::function<void(double)> zoomChosen_;
};

}  // namespace vesk
