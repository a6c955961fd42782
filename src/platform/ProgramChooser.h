// The desktop's file chooser for one program: the FileChooser portal of the
// session bus where one answers (it shows the desktop's own dialog, also from
// inside a sandbox), else Qt's file dialog. Only programs and desktop entries
// can be chosen, one item, no folders. The dialog never blocks the event loop.
#pragma once

#include <QDBusConnection>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <expected>
#include <optional>

namespace vesk::platform::ProgramChooser {

struct Request {
    QString title;        // the dialog's title
    QString acceptLabel;  // the accepting button's text
    QString folder;       // where it opens; the home folder when empty
};

// The chosen file's path; nothing when the user cancelled.
using Choice = std::optional<QString>;

// The portal's dialog when a portal answers on `bus`, else Qt's.
QCoro::Task<Choice> choose(Request request, QDBusConnection bus);

// The portal's dialog alone; unexpected (no choice at all) when no portal
// answers the call on `bus`, so that the caller can show another dialog.
QCoro::Task<std::expected<Choice, QString>> portal(Request request, QDBusConnection bus);

// Qt's own file dialog, shown without a nested event loop.
QCoro::Task<Choice> dialog(Request request);

// The file types a program comes as: executables (plain and
// position-independent), shell scripts, AppImages and desktop entries.
QStringList programTypes();

// Whether Qt's dialog offers a file: folders (to move through), desktop
// entries and executable files.
bool offered(const QString& path);

// What Qt's dialog shows in its columns of size and type, in Russian
// whatever the user's locale: Qt's file model writes sizes in the
// locale's units (Latin "KiB" even for Russian) and names a file's type as
// the system's type catalogue does in the locale's language.
QString sizeText(qint64 bytes);
// The type of an offered entry: a folder, a desktop entry or a program.
QString kindText(const QString& path);
// The date of change, in Russian whatever the user's locale, its month by
// name as Russian writes it short ("16 дек. 2026 11:02"): the file model
// writes the locale's own short date, with an English month under C.
QString dateText(const QDateTime& when);

}  // namespace vesk::platform::ProgramChooser
