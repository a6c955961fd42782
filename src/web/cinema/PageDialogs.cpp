/*
 * Requests from the web view are turned into desktop dialogs, and the user's answer is sent back
 * by calling dialogAccept or dialogReject on the request by name. Neither function waits: the
 * answer arrives later in a callback, when the request may already be gone. Each callback
 * therefore holds the request weakly and drops the answer if it no longer exists.
 */
#include "PageDialogs.h"

#include "desktop/Alerts.h"

#include <QFileDialog>
#include <QPointer>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace vesk::PageDialogs {

// For example, "bücher.example" is shown as "xn--bcher-kva.example". An origin without a host gets
// a title that says so, instead of one ending in a blank.
QString dialogTitle(const QUrl& origin) {
    // The host as the network knows it: punycode shows a look-alike name
    // for what it is.
    const QString host = origin.host(QUrl::FullyEncoded);
    if (host.isEmpty()) return u"Сообщение страницы без адреса"_s;
    return u"Сообщение страницы "_s + host;
}

void show(QObject* request, QWindow* over) {
    QPointer<QObject> held(request);
    const int type = request->property("type").toInt();
    const QString message = request->property("message").toString();
    // The page's words go in the text, under a title that names the page:
    // never in the title, where the application's own alerts speak.
    const QString title = dialogTitle(request->property("securityOrigin").toUrl());
    // JavaScriptDialogRequest::DialogType: alert, confirm, prompt, before-unload.
    enum { alert = 0, confirm = 1, prompt = 2 };
    auto accept = [held](const QString& text) {
        if (held) QMetaObject::invokeMethod(held, "dialogAccept", Q_ARG(QString, text));
    };
    auto reject = [held] {
        if (held) QMetaObject::invokeMethod(held, "dialogReject");
    };
    // An alert has one outcome, so whatever answer comes back accepts it and the page's script can
    // go on.
    if (type == alert) {
        Alerts::show(over, title, message, {u"OK"_s}, std::nullopt,
                     [accept](Alerts::Answer) { accept({}); });
    } else if (type == prompt) {
        Alerts::show(over, title, message, {u"OK"_s, u"Отмена"_s},
                     request->property("defaultText").toString(),
                     [accept, reject](Alerts::Answer answer) {
                         // Button numbers follow the order of the list above: 0 is OK, and
                         // anything else rejects the prompt.
                         if (answer.button == 0)
                             accept(answer.field);
                         else
                             reject();
                     });
    } else {
        // Confirm (1) and before-unload (3) both end here: no text field, and acceptance carries
        // an empty text.
        Alerts::show(over, title, message, {u"OK"_s, u"Отмена"_s}, std::nullopt,
                     [accept, reject](Alerts::Answer answer) {
                         if (answer.button == 0)
                             accept({});
                         else
                             reject();
                     });
    }
}

void chooseFiles(QObject* request, QWindow* over) {
    QPointer<QObject> held(request);
    // FileDialogRequest::FileMode: open, open multiple, upload folder, save.
    const int mode = request->property("mode").toInt();
    // Made without a parent, since the owner is a QWindow and not a widget; closing the dialog
    // deletes it.
    auto* dialog = new QFileDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(mode == 1   ? QFileDialog::ExistingFiles
                        : mode == 2 ? QFileDialog::Directory
                                    : QFileDialog::ExistingFile);
    dialog->setWindowModality(Qt::WindowModal);
    // Asking for the id forces the native window into being. Without it windowHandle() could still
    // be null before open(), and the dialog would not be tied to the window it belongs over.
    dialog->winId();
    if (dialog->windowHandle()) dialog->windowHandle()->setTransientParent(over);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, held](int result) {
        if (!held) return;
        if (result == QDialog::Accepted) {
            QStringList files;
            // Files go back as URL text, so a local file keeps its "file:" scheme.
            for (const QUrl& chosen : dialog->selectedUrls()) files.append(chosen.toString());
            QMetaObject::invokeMethod(held, "dialogAccept", Q_ARG(QStringList, files));
        } else {
            QMetaObject::invokeMethod(held, "dialogReject");
        }
    });
    dialog->open();
}

}  // namespace vesk::PageDialogs
