// The desktop's workspace: which application opens an address or a file,
// opening with it, and showing a file in the file manager.
#pragma once

#include <QString>
#include <QUrl>

namespace vesk::platform {

class Workspace {
public:
    virtual ~Workspace() = default;

    // True when some installed application handles the address (its scheme,
    // or for a file: URL the file's type).
    virtual bool hasApplicationFor(const QUrl& url) = 0;
    // Opens the address or file with its application (web addresses with the
    // user's browser); false when nothing took it.
    virtual bool open(const QUrl& url) = 0;
    // Shows the file selected in the file manager.
    virtual void reveal(const QString& path) = 0;

    // The real workspace of this desktop.
    static Workspace& system();
};

// freedesktop.org: desktop entries' MimeType lists, QDesktopServices, and the
// file manager's org.freedesktop.FileManager1 interface.
class DesktopWorkspace final : public Workspace {
public:
    bool hasApplicationFor(const QUrl& url) override;
    bool open(const QUrl& url) override;
    void reveal(const QString& path) override;

    // The MIME type an address needs a handler for: "x-scheme-handler/<scheme>"
    // or, for a file, the type its name says.
    static QString handlerType(const QUrl& url);
    // Whether a desktop entry's text lists `type` in its MimeType key.
    static bool entryHandles(const QString& entry, const QString& type);
};

}  // namespace vesk::platform
