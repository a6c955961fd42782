// Files the cinema site hands out: each goes to the user's Downloads folder
// under a cleaned name that no other file has; a finished torrent file is
// announced with a button that hands it to the torrent client (or is shown
// in the file manager when there is none), any other file is shown in the
// file manager; a failed download is reported in an alert.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWebEngineDownloadRequest;
class QWindow;

namespace vesk::platform {
class Workspace;
}

namespace vesk {

class Downloads : public QObject {
    Q_OBJECT

public:
    // `folder` is where files go (the user's Downloads folder when empty);
    // `window` names the window an alert belongs to (the focused one when
    // unset).
    explicit Downloads(platform::Workspace& workspace, QString folder = {},
                       QObject* parent = nullptr);

    std::function<QWindow*()> window;

    // Takes a download the web view started: chooses its destination,
    // accepts it and follows it to its end.
    void take(QWebEngineDownloadRequest* download);

    // The steps of one download, by its id.
    QString chooseDestination(quint32 id, const QString& suggestedName);
    void finished(quint32 id);
    void failed(quint32 id, bool cancelled);

    QString folder() const { return folder_; }
    QHash<quint32, QString> targets() const { return targets_; }

    // A download still runs, or the user has not yet answered an alert
    // about one: the process that holds them has work left.
    bool isBusy() const { return !targets_.isEmpty() || alerts_ > 0; }
    // Ends every running download as the user's cancel would (silently).
    void cancelAll();

    // A suggested name made safe: "/", ":", "\" and control characters
    // become "_", format characters (bidirectional controls, zero-width
    // characters) go, a run of full stops becomes one, spaces and tabs are
    // trimmed from both ends, a name that is
    // empty or begins with "." gets "download" in front, and a name longer
    // than a file system allows is cut, keeping its extension.
    static QString clean(const QString& suggested);
    // The first of name, "base (2).ext", "base (3).ext", ... that no file,
    // folder or running download in `folder` has.
    static QString free(const QString& name, const QString& folder,
                        const QList<QString>& running = {});
    // The user's Downloads folder, or "Downloads" in the home folder.
    static QString downloadsFolder();

signals:
    // Nothing runs any more and no alert waits (see isBusy()).
    void settled();

private:
    void alertClosed();
    void settleIfIdle();

    platform::Workspace& workspace_;
    QString folder_;
    QHash<quint32, QString> targets_;
    QHash<quint32, QPointer<QWebEngineDownloadRequest>> running_;
    int alerts_ = 0;
};

}  // namespace vesk
