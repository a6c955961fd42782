/*
 * A menu command ends as a script run in the page, a load through PageLoads, a zoom set on
 * PageLook, or a method called by name on the view or the window. Going to a section and searching
 * first ask PageLoads whether a failed load stands, because a script meant for the site has
 * nothing to work on in the error page. Zoom steps start from PageLook's current value, the same
 * one validate() tests. perform() does not consult validate() itself.
 */
#include "PageCommands.h"

#include "PageLoads.h"
#include "PageLook.h"
#include "PageScripts.h"
#include "PageZoom.h"
#include "site/Site.h"

#include <QQuickWindow>
#include <QWebEnginePage>

#include <utility>

using namespace Qt::StringLiterals;

namespace vesk {

// The loads and look pointers are dereferenced here and kept as references, so both must be set
// and must outlive this object. The window and view are held weakly.
PageCommands::PageCommands(Parts parts)
    : window_(parts.window),
      view_(parts.view),
      loads_(*parts.loads),
      look_(*parts.look),
      runInPage_(std::move(parts.runInPage)),
      zoomChosen_(std::move(parts.zoomChosen)) {}

void PageCommands::go(const QString& path) {
    if (!loads_.failedPage() && Site::isOurs(view_->property("url").toUrl())) {
        runInPage_(PageScripts::goTo(path));
        return;
    }
    // Resolving against the start page keeps its scheme and host: "/search" replaces just the
    // path.
    loads_.open(Site::home().resolved(QUrl(path)));
}

void PageCommands::search() {
    if (loads_.failedPage()) {
        loads_.open(Site::home().resolved(QUrl(u"/search"_s)));
        return;
    }
    runInPage_(PageScripts::openSearch());
}

void PageCommands::perform(PageCommand command, const QVariant& argument) {
    // Shared by the three zoom commands, so each both changes the page and tells the owner, if it
    // listens; a reset reports 1.0.
    auto zoomTo = [this](double zoom) {
        look_.setZoom(zoom);
        if (zoomChosen_) zoomChosen_(zoom);
    };
    switch (command) {
        case PageCommand::reload:
            loads_.reload();
            return;
        case PageCommand::back:
            QMetaObject::invokeMethod(view_, "goBack");
            return;
        case PageCommand::forward:
            QMetaObject::invokeMethod(view_, "goForward");
            return;
        case PageCommand::search:
            search();
            return;
        case PageCommand::go:
            // A missing or non-string argument does nothing, rather than resolving an empty path.
            if (argument.typeId() == QMetaType::QString) go(argument.toString());
            return;
        case PageCommand::zoomIn:
            zoomTo(PageZoom::in(look_.zoom()));
            return;
        case PageCommand::zoomOut:
            zoomTo(PageZoom::out(look_.zoom()));
            return;
        case PageCommand::zoomReset:
            zoomTo(1.0);
            return;
        case PageCommand::undo:
            return edit(QWebEnginePage::Undo);
        case PageCommand::redo:
            return edit(QWebEnginePage::Redo);
        case PageCommand::cut:
            return edit(QWebEnginePage::Cut);
        case PageCommand::copy:
            return edit(QWebEnginePage::Copy);
        case PageCommand::paste:
            return edit(QWebEnginePage::Paste);
        case PageCommand::selectAll:
            return edit(QWebEnginePage::SelectAll);
    }
}

void PageCommands::edit(int action) {
    // The view's own editing actions, numbered as the page's.
    QMetaObject::invokeMethod(window_, "edit", Q_ARG(int, action));
}

bool PageCommands::validate(PageCommand command) const {
    switch (command) {
        case PageCommand::back:
            return view_->property("canGoBack").toBool();
        case PageCommand::forward:
            return view_->property("canGoForward").toBool();
        case PageCommand::zoomReset:
            return PageZoom::canReset(look_.zoom());
        case PageCommand::zoomIn:
            return PageZoom::canZoomIn(look_.zoom());
        case PageCommand::zoomOut:
            return PageZoom::canZoomOut(look_.zoom());
        default:
            // Reload, search, go and the editing commands are always offered, even when there is
            // nothing to undo or copy.
            return true;
    }
}

}  // namespace vesk
