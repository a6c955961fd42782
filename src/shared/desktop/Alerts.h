// The application's one alert routine: a sheet on a window when that window
// is visible and shows no sheet yet, otherwise an application-modal alert.
// Texts are shown as plain text: many come from web pages.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QDialog;
class QWindow;

namespace vesk::Alerts {

struct Answer {
    int button = -1;  // index into the buttons, -1 when closed otherwise
    QString field;    // the text field's text, when the alert has one
};

// Shows the alert and returns at once; `done` runs when it ends. `field`
// adds an editable text field holding that text.
QDialog* show(QWindow* in, const QString& title, const std::optional<QString>& text,
              const QStringList& buttons, const std::optional<QString>& field = std::nullopt,
              std::function<void(Answer)> done = {});

// The object name every alert carries, so tests and accessibility tools can
// find it.
inline constexpr auto objectName = "vesk-alert";

}  // namespace vesk::Alerts
