// A desktop entry (a ".desktop" file as freedesktop.org desktops write
// them), read for what starting and showing an application needs:
// its name, icon, command line and working folder. A reader of outside
// files: whatever is malformed reads as absent, nothing throws.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesk::platform {

struct DesktopEntry {
    QString type;  // "Application", "Link", "Directory" or other
    QString name;  // the name for the given locale, else the plain one
    QString icon;  // a theme icon name or an absolute file path
    QString exec;  // the command line, its string escapes undone
    QString path;  // the working folder, when the entry names one
    bool hidden = false;

    bool operator==(const DesktopEntry&) const = default;

    // Entries are small; anything larger is not read.
    static constexpr qint64 sizeLimit = 262'144;

    // The "[Desktop Entry]" group of a file's text. `language` picks a
    // localised name ("ru" reads "Name[ru]" before "Name"). Nothing without
    // that group.
    static std::optional<DesktopEntry> parse(const QByteArray& text, const QString& language = {});
    // The same from a regular file of at most sizeLimit bytes.
    static std::optional<DesktopEntry> read(const QString& file, const QString& language = {});

    // Whether a file's name says it is a desktop entry: it ends in
    // ".desktop" in any letter case, as file choosers and desktops offer
    // such files.
    static bool isEntryPath(const QString& path);

    // The command line split into the program and its arguments the way
    // desktop entries quote it (double quotes; inside them a backslash escapes
    // '"', '`', '$' and '\'), with its field codes ("%f", "%U", "%i", ...)
    // removed and "%%" read as "%". Nothing for an unbalanced quote, an
    // unknown field code or an empty line. Never a shell.
    static std::optional<QStringList> splitExec(const QString& exec);
};

}  // namespace vesk::platform
