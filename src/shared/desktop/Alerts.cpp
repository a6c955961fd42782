/*
 * Builds a dialog from a title, a text, an optional input field and a row of buttons, shows it
 * without blocking and reports the outcome through `done`. Button clicks and rejection share one
 * closure, which passes on the first outcome only: the button's index, or -1 for a rejection. The
 * dialog is modal to the given window when that is visible and has no sheet yet, otherwise to the
 * whole application.
 */
#include "Alerts.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace vesk::Alerts {

namespace {

constexpr auto sheetProperty = "vesk-sheet";

bool hasSheet(QWindow* window) {
    // The QPointer turns null when the dialog is deleted, so the property never needs clearing.
    const auto sheet = window->property(sheetProperty).value<QPointer<QDialog>>();
    return sheet && sheet->isVisible();
}

QLabel* label(const QString& text, const QString& name, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    // Markup in a message is shown as typed, not rendered.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

}  // namespace

QDialog* show(QWindow* in, const QString& title, const std::optional<QString>& text,
              const QStringList& buttons, const std::optional<QString>& field,
              std::function<void(Answer)> done) {
    auto* dialog = new QDialog;
    dialog->setObjectName(QLatin1StringView(objectName));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(u"Vesk"_s);
    auto* layout = new QVBoxLayout(dialog);
    QLabel* heading = label(title, u"title"_s, dialog);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    layout->addWidget(label(text.value_or(QString()), u"text"_s, dialog));
    QLineEdit* edit = nullptr;
    if (field) {
        edit = new QLineEdit(*field, dialog);
        edit->setObjectName(u"field"_s);
        edit->setMinimumSize(280, 24);
        layout->addWidget(edit);
    }
    auto* row = new QHBoxLayout;
    row->addStretch();
    // Shared because every connection below holds its own copy of `finish`, and all of them must
    // see the same flag.
    auto answered = std::make_shared<bool>(false);
    auto finish = [dialog, edit, done, answered](int index) {
        if (*answered) return;
        *answered = true;
        // Read before close(), which sets off the dialog's deletion. Closing a visible dialog also
        // rejects it: a click on button 1 runs finish(1), close() leads to finish(-1), and the
        // flag turns that away, so `done` gets 1.
        const QString typed = edit ? edit->text() : QString();
        dialog->close();
        if (done) done(Answer{index, typed});
    };
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        auto* button = new QPushButton(buttons.at(i), dialog);
        button->setObjectName(u"button%1"_s.arg(i));
        if (i == 0) button->setDefault(true);
        QObject::connect(button, &QPushButton::clicked, dialog, [finish, i] { finish(int(i)); });
        row->addWidget(button);
    }
    layout->addLayout(row);
    QObject::connect(dialog, &QDialog::rejected, dialog, [finish] { finish(-1); });

    if (in && in->isVisible() && !hasSheet(in)) {
        dialog->setWindowModality(Qt::WindowModal);
        // Forces the native window into being; before that windowHandle() is null and no transient
        // parent could be set.
        dialog->winId();
        if (QWindow* handle = dialog->windowHandle()) handle->setTransientParent(in);
        in->setProperty(sheetProperty, QVariant::fromValue(QPointer<QDialog>(dialog)));
        if (edit) edit->setFocus();
    } else {
        dialog->setWindowModality(Qt::ApplicationModal);
    }
    dialog->show();
    return dialog;
}

}  // namespace vesk::Alerts
