/*
 * Finds out whether an installed program takes an address, and hands opening to Qt and showing a
 * file to the file manager over D-Bus. hasApplicationFor() turns the address into a MIME type with
 * handlerType(), then reads the desktop entries until entryHandles() finds that type. open()
 * doesn't ask hasApplicationFor() first. reveal() returns before the file manager has answered,
 * and its fallback runs when the reply or error arrives through the event loop.
 */
#include "Workspace.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace vesk::platform {

Workspace& Workspace::system() {
    static DesktopWorkspace workspace;
    return workspace;
}

QString DesktopWorkspace::handlerType(const QUrl& url) {
    // The type comes from the file's name alone; its content isn't read. For other addresses the
    // scheme decides: a magnet link gives "x-scheme-handler/magnet".
    if (url.isLocalFile())
        return QMimeDatabase()
            .mimeTypeForFile(url.toLocalFile(), QMimeDatabase::MatchExtension)
            .name();
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty()) return {};
    return u"x-scheme-handler/"_s + scheme;
}

bool DesktopWorkspace::entryHandles(const QString& entry, const QString& type) {
    bool inEntry = false;
    for (const QStringView line : QStringView(entry).split(u'\n')) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.startsWith(u'[')) {
            // Keys count only inside this group; any other group header switches matching off
            // again.
            inEntry = trimmed == u"[Desktop Entry]";
            continue;
        }
        if (!inEntry || !trimmed.startsWith(u"MimeType")) continue;
        const qsizetype eq = trimmed.indexOf(u'=');
        // The prefix test above also lets longer keys through, so the whole key is compared here,
        // without the spaces around it.
        if (eq < 0 || trimmed.left(eq).trimmed() != u"MimeType") continue;
        // "text/html;text/plain;" splits into three items, the last one empty; hasApplicationFor()
        // never asks for an empty type.
        for (const QStringView item : trimmed.mid(eq + 1).split(u';'))
            if (item.trimmed().compare(type, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

bool DesktopWorkspace::hasApplicationFor(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    // Web addresses are accepted without searching the entries.
    if (scheme == u"http" || scheme == u"https") return true;
    const QString type = handlerType(url);
    if (type.isEmpty()) return false;
    // Nothing is cached: each call reads the folders again, so a newly installed program is
    // noticed, and the first match ends the search.
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        QDirIterator it(folder, {u"*.desktop"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            // A desktop entry is a few kilobytes; anything larger is no entry.
            if (file.size() > 256 * 1024 || !file.open(QIODevice::ReadOnly)) continue;
            if (entryHandles(QString::fromUtf8(file.readAll()), type)) return true;
        }
    }
    return false;
}

bool DesktopWorkspace::open(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

void DesktopWorkspace::reveal(const QString& path) {
    const QUrl file = QUrl::fromLocalFile(path);
    QDBusMessage call = QDBusMessage::createMethodCall(
        u"org.freedesktop.FileManager1"_s, u"/org/freedesktop/FileManager1"_s,
        u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
    call << QStringList{file.toString(QUrl::FullyEncoded)} << QString();
    // The watcher has no parent, so the lambda must delete it; `path` is captured by value because
    // reveal() has returned by then.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, path] {
        watcher->deleteLater();
        // Without a file manager on the bus the folder opens instead.
        if (watcher->isError())
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    });
}

}  // namespace vesk::platform
