#include "Downloads.h"

#include "desktop/Alerts.h"

#include "Workspace.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace vesk {

namespace {

// The longest file name (in UTF-8 bytes) common Linux file systems take.
constexpr qsizetype maxNameBytes = 255;

qsizetype utf8Size(QStringView text) {
    return text.toUtf8().size();
}

// Cuts `text` to at most `bytes` UTF-8 bytes without splitting a character
// (a surrogate pair stays whole).
QString cutToBytes(const QString& text, qsizetype bytes) {
    QString out;
    qsizetype used = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype width = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const qsizetype size = utf8Size(QStringView(text).mid(i, width));
        if (used + size > bytes) break;
        out += QStringView(text).mid(i, width);
        used += size;
        i += width - 1;
    }
    return out;
}

}  // namespace

Downloads::Downloads(platform::Workspace& workspace, QString folder, QObject* parent)
    : QObject(parent),
      workspace_(workspace),
      folder_(folder.isEmpty() ? downloadsFolder() : std::move(folder)) {}

QString Downloads::downloadsFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!folder.isEmpty()) return folder;
    return QDir::home().filePath(u"Downloads"_s);
}

QString Downloads::clean(const QString& suggested) {
    QString name;
    name.reserve(suggested.size());
    for (const QChar c : suggested) {
        // Format characters (bidirectional overrides and embeddings, zero
        // width spaces and joiners) draw nothing themselves but change how
        // the rest reads: "fdp.exe" behind a right-to-left override shows
        // as "exe.pdf".
        if (c.category() == QChar::Other_Format) continue;
        // Besides the slash, colon and backslash, every control character
        // (NUL and line breaks among them) would make a name no file
        // manager can show or a shell can pass safely.
        const bool forbidden = c == u'/' || c == u':' || c == u'\\' ||
                               (c.category() == QChar::Other_Control && c != u'\t');
        if (c == u'.' && name.endsWith(u'.')) continue;  // no ".." anywhere
        name += forbidden ? QChar(u'_') : c;
    }
    qsizetype start = 0;
    qsizetype end = name.size();
    while (start < end && (name.at(start) == u' ' || name.at(start) == u'\t')) ++start;
    while (end > start && (name.at(end - 1) == u' ' || name.at(end - 1) == u'\t')) --end;
    name = name.mid(start, end - start);
    // A tab inside the name is harmless, but not at its ends.
    if (name.isEmpty() || name.startsWith(u'.')) name.prepend(u"download"_s);
    if (utf8Size(name) > maxNameBytes) {
        const qsizetype dot = name.lastIndexOf(u'.');
        QString extension = dot > 0 ? name.mid(dot) : QString();
        if (utf8Size(extension) > 32) extension.clear();
        name = cutToBytes(name.left(dot > 0 && !extension.isEmpty() ? dot : name.size()),
                          maxNameBytes - utf8Size(extension)) +
               extension;
    }
    return name;
}

QString Downloads::free(const QString& name, const QString& folder, const QList<QString>& running) {
    const QDir dir(folder);
    const QString first = dir.filePath(name);
    auto taken = [&](const QString& path) {
        return QFileInfo::exists(path) || running.contains(path);
    };
    if (!taken(first)) return first;
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot + 1) : QString();
    for (qint64 n = 2;; ++n) {
        QString candidate = base + u" ("_s + QString::number(n) + u')';
        if (!extension.isEmpty()) candidate += u'.' + extension;
        // The counter must not push the name past what the file system takes.
        if (utf8Size(candidate) > maxNameBytes) {
            const QString tail = candidate.mid(base.size());
            candidate = cutToBytes(base, maxNameBytes - utf8Size(tail)) + tail;
        }
        const QString path = dir.filePath(candidate);
        if (!taken(path)) return path;
    }
}

QString Downloads::chooseDestination(quint32 id, const QString& suggestedName) {
    const QString path = free(clean(suggestedName), folder_, targets_.values());
    targets_.insert(id, path);
    return path;
}

void Downloads::finished(quint32 id) {
    running_.remove(id);
    const auto found = targets_.constFind(id);
    if (found == targets_.constEnd()) return;
    const QString path = *found;
    targets_.erase(found);
    const QUrl file = QUrl::fromLocalFile(path);
    if (QFileInfo(path).suffix().toLower() != u"torrent" || !workspace_.hasApplicationFor(file)) {
        workspace_.reveal(path);
        settleIfIdle();
        return;
    }
    // A torrent file starts a transfer in another program: that happens
    // only when the user asks for it here, never because a page sent one.
    QWindow* in = window ? window() : QGuiApplication::focusWindow();
    platform::Workspace* workspace = &workspace_;
    QPointer<Downloads> self(this);
    ++alerts_;
    Alerts::show(in, u"Торрент-файл скачан"_s, QFileInfo(path).fileName(),
                 {u"Открыть"_s, u"Показать в папке"_s}, std::nullopt,
                 [self, workspace, file, path](Alerts::Answer answer) {
                     if (!self) return;
                     if (answer.button == 0)
                         workspace->open(file);
                     else if (answer.button == 1)
                         workspace->reveal(path);
                     self->alertClosed();
                 });
}

void Downloads::failed(quint32 id, bool cancelled) {
    running_.remove(id);
    targets_.remove(id);
    if (cancelled) return settleIfIdle();
    QWindow* in = window ? window() : QGuiApplication::focusWindow();
    ++alerts_;
    QPointer<Downloads> self(this);
    Alerts::show(in, u"Файл не скачался"_s,
                 u"Трекер не ответил. Попробуй ещё раз чуть позже или скачай по magnet-ссылке."_s,
                 {u"OK"_s}, std::nullopt, [self](Alerts::Answer) {
                     if (self) self->alertClosed();
                 });
}

void Downloads::alertClosed() {
    --alerts_;
    settleIfIdle();
}

void Downloads::settleIfIdle() {
    if (!isBusy()) emit settled();
}

void Downloads::cancelAll() {
    for (const QPointer<QWebEngineDownloadRequest>& download : std::exchange(running_, {}))
        if (download) download->cancel();
}

void Downloads::take(QWebEngineDownloadRequest* download) {
    if (!download) return;
    const quint32 id = download->id();
    const QString path = chooseDestination(id, download->suggestedFileName());
    running_.insert(id, download);
    download->setDownloadDirectory(QFileInfo(path).absolutePath());
    download->setDownloadFileName(QFileInfo(path).fileName());
    connect(download, &QWebEngineDownloadRequest::stateChanged, this,
            [this, id, download](QWebEngineDownloadRequest::DownloadState state) {
                switch (state) {
                    case QWebEngineDownloadRequest::DownloadCompleted:
                        finished(id);
                        return;
                    case QWebEngineDownloadRequest::DownloadCancelled:
                        failed(id, true);
                        return;
                    case QWebEngineDownloadRequest::DownloadInterrupted:
                        failed(id, download->interruptReason() ==
                                       QWebEngineDownloadRequest::UserCanceled);
                        return;
                    default:
                        return;
                }
            });
    download->accept();
}

}  // namespace vesk
