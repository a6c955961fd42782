// The cinema page's own dialogs (alert, confirm, prompt, and the choice of
// files to upload), shown over its window under a title that names the page
// that speaks, so that no page can pass for the application.
#pragma once

#include <QString>
#include <QUrl>

class QObject;
class QWindow;

namespace vesk::PageDialogs {

// The title of a page's dialog from the page's origin.
QString dialogTitle(const QUrl& origin);

// The view's JavaScriptDialogRequest, answered when the user has.
void show(QObject* request, QWindow* over);
// The view's FileDialogRequest, answered when the user has.
void chooseFiles(QObject* request, QWindow* over);

}  // namespace vesk::PageDialogs
