// Keeps the program up to date from a small manifest that the service signs
// with Ed25519 ("update.json" under the cinema site's "/mac/"). A check
// fetches and verifies the manifest, downloads the archive beside it,
// checks its size and SHA-256 against the signed values, unpacks it safely
// and checks the bundle inside; the result waits in `ready` until apply()
// swaps it in for the running bundle and starts the new program. Nothing
// reaches the running program before every check has passed.
#pragma once

#include "UpdateDownload.h"

#include "base/Clock.h"
#include "base/SettingsKeys.h"
#include "service/HttpTransport.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class Updater : public QObject {
    Q_OBJECT

public:
    // The version of the last update installed; the owner installs a ready
    // update by itself only when its version differs.
    static constexpr auto appliedKey = quelt::SettingsKeys::updateApplied;
    static constexpr qint64 maxSize = 419'430'399;   // under 400 MiB
    static constexpr qint64 manifestLimit = 65'535;  // bytes
    static constexpr qint64 chunk = 1'048'576;       // bytes hashed at a time
    static constexpr double firstCheck = 60;         // seconds after start()
    static constexpr double period = 21'600;         // seconds between checks
    static constexpr double soon = 1'800;            // checkSoon() waits this long after a check

    struct Manifest {
        QString version;
        QString file;
        qint64 size = 0;
        QString sha256;
        QString sig;

        // Reads the body of "update.json": a JSON object with the five
        // members (further members are ignored); the failure is the text
        // the user reads.
        static std::expected<Manifest, QString> decode(const QByteArray& body);
        // The signed text: "vesk-mac-update", version, file, size, sha256,
        // each followed by a line feed.
        QByteArray message() const;

        bool operator==(const Manifest&) const = default;
    };

    class Failure {
    public:
        static Failure bad(QString text) { return Failure(std::move(text)); }
        const QString& errorDescription() const { return text_; }
        bool operator==(const Failure&) const = default;

    private:
        explicit Failure(QString text) : text_(std::move(text)) {}
        QString text_;
    };

    struct Ready {
        Manifest manifest;
        QString app;  // the unpacked bundle

        bool operator==(const Ready&) const = default;
    };

    // Everything the updater takes from its surroundings.
    struct Environment {
        QUrl manifestURL;
        QString publicKey;  // Ed25519, standard Base64 of 32 bytes
        QString current;    // the running version
        // The installed bundle the program runs from; nothing when it was
        // started from elsewhere (then it is never replaced).
        std::optional<QString> bundle;
        // The bundle's folder when there is none: where apply() reports that
        // it may not write.
        QString programFolder;
        // Archives and unpacked versions; beside the bundle, so that the swap
        // is a rename on one file system.
        QString updateFolder;
        std::shared_ptr<QSettings> defaults;
        quelt::HttpTransport::Send transport;
        UpdateDownload::Send download;
        // Starts a program with arguments, detached; false when it could not.
        std::function<bool(const QString& program, const QStringList& arguments)> launch;
        // Asks the application to end.
        std::function<void()> quit;
        std::shared_ptr<quelt::Clock> clock;

        // The running program's: the manifest under the cinema site, the
        // built-in key, the bundle beside the executable.
        static Environment standard(const QString& current);
    };

    explicit Updater(Environment environment, QObject* parent = nullptr);

    const std::optional<Ready>& ready() const { return ready_; }
    // Called after a check has made a new update ready.
    std::function<void()> onReady;
    const QString& current() const { return env_.current; }
    const std::optional<QDateTime>& lastCheck() const { return lastCheck_; }

    // One whole check: nothing to tell (no manifest, nothing newer, the same
    // update already ready, a new one made ready), or the failure's text.
    QCoro::Task<std::optional<QString>> check();

    // A check 60 s from now, then one every 6 hours.
    void start();
    // A check now, unless the last one began less than 30 minutes ago.
    void checkSoon();

    // Installs the ready update and starts it with "--updated" (and
    // "--connect" when asked): true when the new program was started and
    // this one asked to end; false when nothing was ready or anything
    // failed, with everything as it was.
    QCoro::Task<bool> apply(bool connect);

    static std::expected<void, Failure> verify(const Manifest& manifest, const QString& publicKey);
    static bool newer(const QString& a, const QString& than);
    // The file's SHA-256 as 64 lower-case hexadecimal digits, read 1 MiB at
    // a time; the file system's reason when it cannot be read.
    static std::expected<QString, QString> sum(const QString& file);
    // Standard Base64 with its padding and nothing else; nothing otherwise.
    static std::optional<QByteArray> strictBase64(const QString& text);

    // Removes from the update folder everything that does not belong to the
    // version `keep` (with none, everything).
    void clean(const std::optional<QString>& keep) const;

private:
    QCoro::Task<std::expected<QString, Failure>> fetch(Manifest manifest);
    // In place of a code signature: the archive still matches the signed
    // sum, and the bundle names this program and the manifest's version.
    QCoro::Task<std::expected<void, Failure>> checkBundle(Ready ready) const;
    QString archivePath(const Manifest& manifest) const;

    Environment env_;
    std::optional<Ready> ready_;
    bool checking_ = false;
    std::optional<QDateTime> lastCheck_;
    QTimer timer_;
};

}  // namespace vesk
