/*
 * Carries an update from manifest to running program. check() fetches and verifies the manifest,
 * fetch() obtains and unpacks the archive, and the result is kept in `ready_` until apply()
 * exchanges it with the installed bundle and starts it. checkBundle() runs both at the end of
 * fetch() and again just before the exchange. Hashing and unpacking run on the thread pool, while
 * the rest resumes as coroutines that must test a QPointer after a wait before they touch members
 * again. A failed step ends the check with a text, and the next check starts over.
 */
#include "Updater.h"

#include "UpdateArchive.h"
#include "UpdateBundle.h"
#include "UpdateLog.h"

#include "BuildSettings.h"

#include "base/Numbers.h"
#include "base/StoredForm.h"
#include "store/InstallID.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vesk {

using namespace Qt::StringLiterals;
using quelt::HttpTransport;

namespace {

constexpr auto ownerFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

std::unexpected<Updater::Failure> bad(const QString& text) {
    return std::unexpected(Updater::Failure::bad(text));
}

// An existing folder is accepted too, and its permissions are narrowed to the owner again on each
// call.
bool makeFolder(const QString& path) {
    if (!QDir().mkpath(path)) return false;
    return QFile::setPermissions(path, ownerFolder);
}

// Jobs for the pool, as plain functions.
std::expected<QString, QString> summing(const QString& path) {
    return Updater::sum(path);
}
std::expected<void, UpdateArchive::Refusal> unpack(const QString& archive, const QString& target) {
    return UpdateArchive::extract(archive, target);
}

// verify(), which demands this name, and clean(), which keeps it, must agree on the form: version
// 1.2.3 gives "Vesk-1.2.3.zip".
QString archiveName(const QString& version) {
    return u"Vesk-"_s + version + u".zip"_s;
}

// Swaps two paths on one file system in one step.
bool exchange(const QString& a, const QString& b) {
    // RENAME_EXCHANGE needs both paths to exist and loses neither, so a second call with the same
    // paths undoes the first. On failure errno holds the reason, which apply() logs.
    return ::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD,
                       QFile::encodeName(b).constData(), RENAME_EXCHANGE) == 0;
}

// Ed25519 hashes the message itself, so no digest is named and the whole message goes in with one
// call. Only a result of 1 counts as valid, because errors are reported by other values. Both
// OpenSSL objects are freed on every path that created the key; freeing a null context does
// nothing.
bool verifyEd25519(const QByteArray& key, const QByteArray& signature, const QByteArray& message) {
    EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
        size_t(key.size()));
    if (!pkey) return false;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    bool valid = false;
    if (context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, pkey) == 1) {
        valid =
            EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.constData()),
                             size_t(signature.size()),
                             reinterpret_cast<const unsigned char*>(message.constData()),
                             size_t(message.size())) == 1;
    }
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(pkey);
    return valid;
}

QString transportText(const HttpTransport::Failure& failure) {
    switch (failure.kind()) {
        case HttpTransport::Failure::Kind::timedOut:
            return u"update.json: сервер не ответил вовремя"_s;
        case HttpTransport::Failure::Kind::cancelled:
        case HttpTransport::Failure::Kind::failed:
            break;
    }
    return u"update.json: нет связи с сервером"_s;
}

}  // namespace

// The manifest.

std::expected<Updater::Manifest, QString> Updater::Manifest::decode(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) return std::unexpected(u"update.json: не JSON"_s);
    if (!document.isObject()) return std::unexpected(u"update.json: не объект"_s);
    const QJsonObject object = document.object();
    Manifest manifest;
    // Pairs each member's name with the field it fills, so that all four texts share the same two
    // refusals: one for a missing member, one for a member of another type.
    for (const auto& [key, field] : {std::pair{u"version"_s, &manifest.version},
                                     {u"file"_s, &manifest.file},
                                     {u"sha256"_s, &manifest.sha256},
                                     {u"sig"_s, &manifest.sig}}) {
        const QJsonValue value = object.value(key);
        if (value.isUndefined()) return std::unexpected(u"update.json: нет поля "_s + key);
        if (!value.isString())
            return std::unexpected(u"update.json: поле "_s + key + u" не текст"_s);
        *field = value.toString();
    }
    const QJsonValue size = object.value(u"size"_s);
    if (size.isUndefined()) return std::unexpected(u"update.json: нет поля size"_s);
    // Read as an integer, every digit kept; a whole number past 64 bits is a
    // size out of form, not a wrong type.
    const std::optional<qint64> whole = quelt::StoredForm::wholeNumber(size);
    if (!whole) {
        const double x = size.toDouble();
        // Tells two refusals apart: 1e300 is finite and whole, so its size is out of form, while
        // 1.5 or the text "12" is not an integer at all.
        if (size.isDouble() && std::isfinite(x) && std::trunc(x) == x)
            return std::unexpected(u"update.json: размер не по форме"_s);
        return std::unexpected(u"update.json: поле size не целое число"_s);
    }
    manifest.size = *whole;
    return manifest;
}

// The signature covers these exact bytes, so a change in the order, the line feeds or the number's
// form makes every signature fail. `sig` itself cannot be part of the text.
QByteArray Updater::Manifest::message() const {
    QByteArray text = "vesk-mac-update\n";
    text += version.toUtf8() + '\n';
    text += file.toUtf8() + '\n';
    text += QByteArray::number(size) + '\n';
    text += sha256.toUtf8() + '\n';
    return text;
}

// The checks of a manifest.

std::optional<QByteArray> Updater::strictBase64(const QString& text) {
    if (text.isEmpty() || text.size() % 4 != 0) return std::nullopt;
    // Only the one or two closing "=" are exempt from the alphabet check. "QUI=" has padding 1,
    // its first three characters pass and it decodes to two bytes; "Q===" has padding 2, so its
    // second character is a "=" inside the checked part and the text is refused.
    const qsizetype padding = text.endsWith(u"=="_s) ? 2 : text.endsWith(u'=') ? 1 : 0;
    for (qsizetype i = 0; i < text.size() - padding; ++i) {
        const char16_t c = text[i].unicode();
        const bool alphabet = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                              (c >= u'0' && c <= u'9') || c == u'+' || c == u'/';
        if (!alphabet) return std::nullopt;
    }
    // The conversion to Latin-1 loses nothing, since by now every character is known to be ASCII.
    auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
}

// Checks the form of each field first and the signature last. The order decides which text the
// user reads when several things are wrong.
std::expected<void, Updater::Failure> Updater::verify(const Manifest& manifest,
                                                      const QString& publicKey) {
    static const QRegularExpression versionForm(
        QRegularExpression::anchoredPattern(u"[0-9]{1,4}(\\.[0-9]{1,5}){1,3}"_s));
    static const QRegularExpression sumForm(QRegularExpression::anchoredPattern(u"[0-9a-f]{64}"_s));
    if (!versionForm.match(manifest.version).hasMatch())
        return bad(u"update.json: версия не по форме"_s);
    // The name has to follow from the version, which also keeps it a plain file name when fetch()
    // puts it into a path and a URL.
    if (manifest.file != archiveName(manifest.version))
        return bad(u"update.json: имя файла не по форме"_s);
    if (manifest.size < 1 || manifest.size > maxSize)
        return bad(u"update.json: размер не по форме"_s);
    if (!sumForm.match(manifest.sha256).hasMatch()) return bad(u"update.json: сумма не по форме"_s);
    const auto key = strictBase64(publicKey);
    const auto signature = strictBase64(manifest.sig);
    // The evaluation stops at the first failure, so the key and signature are used only once both
    // have decoded to their 32 and 64 bytes. All these cases share one text.
    if (!key || key->size() != 32 || !signature || signature->size() != 64 ||
        !verifyEd25519(*key, *signature, manifest.message()))
        return bad(u"update.json: подпись не сошлась"_s);
    return {};
}

// Compares piece by piece as numbers, not as text, so 1.10 is newer than 1.9. Missing pieces count
// as 0, which makes 1.2 and 1.2.0 equal, and equal versions are not newer.
bool Updater::newer(const QString& a, const QString& than) {
    const auto numbers = [](const QString& version) {
        QList<qint64> list;
        for (const QString& piece : version.split(u'.', Qt::SkipEmptyParts)) {
            QByteArray text = piece.toUtf8();
            // from_chars takes no plus sign, so a single leading one is dropped here; a second one
            // makes the piece unreadable.
            if (text.startsWith('+')) text.remove(0, 1);
            qint64 value = -1;
            const auto [end, error] =
                std::from_chars(text.constData(), text.constData() + text.size(), value);
            const bool whole = !text.isEmpty() && text[0] != '+' && error == std::errc() &&
                               end == text.constData() + text.size();
            // An unreadable piece ranks below a missing one: "1.2.x" becomes 1, 2, -1 and is
            // therefore older than "1.2".
            list.append(whole ? value : -1);
        }
        return list;
    };
    const QList<qint64> x = numbers(a);
    const QList<qint64> y = numbers(than);
    for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
        const qint64 p = i < x.size() ? x[i] : 0;
        const qint64 q = i < y.size() ? y[i] : 0;
        if (p != q) return p > q;
    }
    return false;
}

std::expected<QString, QString> Updater::sum(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::unexpected(file.errorString());
    // libcrypto's SHA-256 uses the processor's SHA instructions; Qt 6.4's
    // own runs several times slower, which an archive of 400 MiB feels.
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> hash(EVP_MD_CTX_new(),
                                                                       EVP_MD_CTX_free);
    if (!hash || EVP_DigestInit_ex(hash.get(), EVP_sha256(), nullptr) != 1)
        return std::unexpected(u"SHA-256 недоступен"_s);
    QByteArray buffer(chunk, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(buffer.data(), chunk);
        if (read < 0) return std::unexpected(file.errorString());
        // A read of zero bytes is the end of the file; a negative count is an error and was
        // returned above.
        if (read == 0) break;
        EVP_DigestUpdate(hash.get(), buffer.constData(), size_t(read));
    }
    // The buffer has room for the longest digest OpenSSL knows and is cut to the size reported, 32
    // bytes here, which gives 64 hexadecimal digits.
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int size = 0;
    EVP_DigestFinal_ex(hash.get(), reinterpret_cast<unsigned char*>(digest.data()), &size);
    digest.resize(size);
    return QString::fromLatin1(digest.toHex());
}

// The updater.

Updater::Environment Updater::Environment::standard(const QString& current) {
    const std::optional<QString> bundle = UpdateBundle::running();
    QString updates;
    if (bundle) {
        // A bundle at "/opt/Vesk" gets "/opt/.Vesk-updates". The exchange in apply() cannot cross
        // file systems, so the two share a parent folder.
        updates = QDir(QFileInfo(*bundle).absolutePath()).filePath(u".Vesk-updates"_s);
    } else {
        // Without a bundle, checks still download and unpack, into the cache, but apply() refuses
        // to install.
        updates = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                      .filePath(u"Updates"_s);
    }
    return Environment{
        .manifestURL = QUrl(quelt::BuildSettings::cinemaSite() + u"/mac/update.json"_s),
        .publicKey = quelt::BuildSettings::updatePublicKey(),
        .current = current.isEmpty() ? u"0"_s : current,
        .bundle = bundle,
        .programFolder = QCoreApplication::applicationDirPath(),
        .updateFolder = updates,
        .defaults = std::shared_ptr<QSettings>(quelt::InstallID::applicationSettings()),
        .transport = HttpTransport::live(HttpTransport::Options{.idleTimeout = 30}),
        .download = UpdateDownload::live(),
        .launch =
            [](const QString& program, const QStringList& arguments) {
                return QProcess::startDetached(program, arguments,
                                               QFileInfo(program).absolutePath());
            },
        .quit =
            [] {
                // Queued, so that the request is handled by the event loop after apply() has gone
                // on to return its result, not in the middle of it.
                QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                          Qt::QueuedConnection);
            },
        .clock = quelt::Clock::system(),
    };
}

Updater::Updater(Environment environment, QObject* parent)
    : QObject(parent), env_(std::move(environment)) {}

QString Updater::archivePath(const Manifest& manifest) const {
    return QDir(env_.updateFolder).filePath(manifest.file);
}

QCoro::Task<std::optional<QString>> Updater::check() {
    // Only one check runs at a time; a second call ends at once with nothing to tell, so the
    // timers and checkSoon() may overlap freely.
    if (checking_) co_return std::nullopt;
    checking_ = true;
    // Set at the beginning, so a check that fails also holds back checkSoon().
    lastCheck_ = env_.clock->now();
    // The updater may be destroyed while this coroutine waits. The guarded pointer then turns
    // null, and the guard below clears the flag on every way out only if the object still exists.
    QPointer<Updater> self(this);
    const auto done = qScopeGuard([self] {
        if (self) self->checking_ = false;
    });

    const auto fail = [&](const QString& text) -> std::optional<QString> {
        qCWarning(updateLog, "обновление: %s", qUtf8Printable(text));
        return text;
    };

    HttpTransport::Request request;
    request.request.setUrl(env_.manifestURL);
    request.request.setRawHeader("Cache-Control", "no-cache");
    request.request.setTransferTimeout(30'000);
    request.request.setAttribute(HttpTransport::bodyLimitAttribute, manifestLimit);
    // A copy in the coroutine's own frame, so that the function outlives the updater if that goes
    // away during the wait.
    const HttpTransport::Send transport = env_.transport;
    const quelt::CancelToken never = quelt::CancelToken::none();
    const HttpTransport::Result answer = co_await transport(request, never);
    if (!self) co_return std::nullopt;
    if (!answer) co_return fail(transportText(answer.error()));

    QByteArray contentType;
    for (const auto& [name, value] : answer->headers)
        if (name.compare("content-type", Qt::CaseInsensitive) == 0) contentType = value.toLower();
    const bool json = contentType.contains("json");
    if (!answer->status) co_return fail(u"update.json: ответ 0"_s);
    const int status = *answer->status;
    // No manifest is published: either the answer is 404, or the site answers 200 with something
    // other than JSON, such as a web page. That is no failure, but an update made ready earlier is
    // withdrawn.
    if (status == 404 || (status == 200 && !json)) {
        ready_.reset();
        co_return std::nullopt;
    }
    if (status != 200) co_return fail(u"update.json: ответ "_s + QString::number(status));
    if (answer->body.size() > manifestLimit) co_return fail(u"update.json: ответ 200"_s);

    const auto manifest = Manifest::decode(answer->body);
    if (!manifest) co_return fail(manifest.error());
    if (const auto verified = verify(*manifest, env_.publicKey); !verified)
        co_return fail(verified.error().errorDescription());

    // Nothing newer is offered, so the whole update folder can go. This also removes the old
    // bundle that the exchange in apply() left there, once the new version runs its first check.
    if (!newer(manifest->version, env_.current)) {
        ready_.reset();
        clean(std::nullopt);
        co_return std::nullopt;
    }
    // The same update is already waiting, so nothing is downloaded and onReady is not called
    // again. If its folder has vanished, it is fetched anew.
    if (ready_ && ready_->manifest == *manifest && QFileInfo(ready_->app).isDir())
        co_return std::nullopt;

    const auto fetched = co_await fetch(*manifest);
    if (!self) co_return std::nullopt;
    if (!fetched) co_return fail(fetched.error().errorDescription());
    ready_ = Ready{*manifest, *fetched};
    qCInfo(updateLog, "обновление %s скачано и проверено — ждёт установки",
           qUtf8Printable(manifest->version));
    if (onReady) onReady();
    co_return std::nullopt;
}

// Takes the manifest by value and copies the environment, because references could dangle across
// the waits. The result is the path of the unpacked bundle, handed out only after checkBundle()
// has passed.
QCoro::Task<std::expected<QString, Updater::Failure>> Updater::fetch(Manifest manifest) {
    QPointer<Updater> self(this);
    const Environment env = env_;
    if (!makeFolder(env.updateFolder))
        co_return bad(u"Не удалось создать папку "_s + env.updateFolder);
    // Leaves only this version's folder and archive; a ".part" file from an interrupted download
    // matches neither name and is removed.
    clean(manifest.version);

    const QString archive = archivePath(manifest);
    // Each awaited job is made in a statement of its own: this compiler
    // destroys a closure made inside an awaited expression twice.
    auto firstSum = QtConcurrent::run(summing, archive);
    const auto summed = co_await firstSum;
    if (!self) co_return bad(QString());
    // An archive kept from an earlier run is used again when its sum matches the manifest, which
    // spares the download after a restart.
    if (!QFileInfo::exists(archive) || !summed || *summed != manifest.sha256) {
        QUrl url = env.manifestURL;
        const QString path = url.path();
        // Replaces the last part of the manifest's path: "/mac/update.json" becomes
        // "/mac/Vesk-1.2.3.zip".
        url.setPath(path.left(path.lastIndexOf(u'/') + 1) + manifest.file);
        const QString part = archive + u".part"_s;
        // The signed size is the limit. A longer body stops at one byte more and is then refused
        // by the size comparison below.
        const UpdateDownload::Result downloaded = co_await env.download(url, part, manifest.size);
        if (!self) co_return bad(QString());
        if (!downloaded) {
            QFile::remove(part);
            co_return bad(downloaded.error());
        }
        if (*downloaded != 200) {
            QFile::remove(part);
            co_return bad(manifest.file + u": нет ответа"_s);
        }
        // QFile::rename does not overwrite an existing file, so the old archive has to go first.
        // The final name thus appears only after the transfer has ended with status 200.
        QFile::remove(archive);
        if (!QFile::rename(part, archive)) {
            QFile::remove(part);
            co_return bad(u"Не удалось сохранить "_s + manifest.file);
        }
    }

    const QFileInfo info(archive);
    const qint64 size = info.exists() ? info.size() : -1;
    std::expected<QString, QString> digest = std::unexpected(QString());
    // The size is compared first because it costs nothing; the file is hashed only when the size
    // is right. A missing file counts as -1, which no verified manifest can hold.
    if (size == manifest.size) {
        auto secondSum = QtConcurrent::run(summing, archive);
        digest = co_await secondSum;
        if (!self) co_return bad(QString());
        if (!digest) co_return bad(digest.error());
    }
    // `digest` holds a value only when the sizes match, so the size must stay the first operand.
    // The archive is removed so that the next check downloads it again.
    if (size != manifest.size || *digest != manifest.sha256) {
        QFile::remove(archive);
        co_return bad(manifest.file + u": сумма не сошлась"_s);
    }

    const QString target = QDir(env.updateFolder).filePath(manifest.version);
    // Starts from an empty folder, so that files of an earlier unpacking do not mix with the new
    // ones.
    QDir(target).removeRecursively();
    if (!QDir().mkdir(target, ownerFolder) && !QFileInfo(target).isDir())
        co_return bad(u"Не удалось создать папку "_s + target);
    auto unpacking = QtConcurrent::run(unpack, archive, target);
    const auto unpacked = co_await unpacking;
    if (!self) co_return bad(QString());
    const QString bundle = QDir(target).filePath(QString(UpdateBundle::folderName));
    const QFileInfo executable(UpdateBundle::executable(bundle));
    // isDir() and isFile() follow links, so links are refused separately: the bundle has to be a
    // real folder and its executable a real file.
    if (!unpacked || !QFileInfo(bundle).isDir() || QFileInfo(bundle).isSymLink() ||
        !executable.isFile() || executable.isSymLink()) {
        if (!unpacked)
            qCWarning(updateLog, "архив отвергнут: %s", qUtf8Printable(unpacked.error().reason));
        co_return bad(u"архив не распаковался"_s);
    }

    const Ready candidate{manifest, bundle};
    const auto checked = co_await checkBundle(candidate);
    if (!checked) co_return std::unexpected(checked.error());
    co_return bundle;
}

// Hashes the archive, so that must stay in the update folder until the installation; without it
// apply() refuses the update. clean() keeps the two together for this reason.
QCoro::Task<std::expected<void, Updater::Failure>> Updater::checkBundle(Ready ready) const {
    if (!QFileInfo(ready.app).isDir()) co_return bad(u"подпись приложения не читается"_s);
    const QString archive = archivePath(ready.manifest);
    auto hashing = QtConcurrent::run(summing, archive);
    const auto digest = co_await hashing;
    if (!digest) co_return bad(u"подпись приложения не читается"_s);
    if (*digest != ready.manifest.sha256) co_return bad(u"подпись приложения не наша (1)"_s);
    const auto description = UpdateBundle::describe(ready.app);
    // An archive signed as 1.2.3 whose description says 1.2.2 is refused, as is a bundle with
    // another identifier.
    if (!description || description->identifier != UpdateBundle::identifier ||
        description->version != ready.manifest.version)
        co_return bad(u"внутри архива не та версия"_s);
    // Checked again before the swap: the unpacked folder may have lost a
    // program since the download was checked.
    if (const std::optional<QString> missing = UpdateBundle::missingProgram(ready.app))
        co_return bad(u"в обновлении нет программы "_s + *missing);
    co_return {};
}

// Meant to be called once: a further call would add another first check and another connection to
// the timer. Both delays count from this call, so the checks come after 60 seconds, then after 6
// hours, 12 hours and so on.
void Updater::start() {
    QPointer<Updater> self(this);
    QTimer::singleShot(int(firstCheck * 1000), this, [self] {
        if (self) self->check();
    });
    timer_.setInterval(int(period * 1000));
    connect(&timer_, &QTimer::timeout, this, [self] {
        if (self) self->check();
    });
    timer_.start();
}

void Updater::checkSoon() {
    // A check begun 29 minutes ago gives 1,740,000 ms, below the limit of 1,800,000, so nothing
    // happens. Before the first check there is no time to compare and one starts at once.
    if (lastCheck_ && lastCheck_->msecsTo(env_.clock->now()) < qint64(soon * 1000)) return;
    check();
}

QCoro::Task<bool> Updater::apply(bool connect) {
    if (!ready_) co_return false;
    // A copy, because a check that finishes during the wait below may reset or replace `ready_`.
    const Ready ready = *ready_;
    QPointer<Updater> self(this);

    const QString target = env_.bundle.value_or(env_.programFolder);
    const QString holder = QFileInfo(target).absolutePath();
    // The exchange changes entries in the parent folder, and moving a folder to another parent
    // needs write permission on the folder itself, so both are tested. Without a bundle the path
    // serves only for the log.
    if (!env_.bundle || ::access(QFile::encodeName(holder).constData(), W_OK) != 0 ||
        ::access(QFile::encodeName(target).constData(), W_OK) != 0) {
        qCWarning(updateLog, "обновление: в %s писать нельзя", qUtf8Printable(holder));
        co_return false;
    }

    // Time may have passed since the download, so the archive and the bundle are checked again
    // right before the exchange.
    const auto checked = co_await checkBundle(ready);
    if (!self) co_return false;
    if (!checked) {
        qCWarning(updateLog, "обновление не встало: %s",
                  qUtf8Printable(checked.error().errorDescription()));
        co_return false;
    }
    if (!exchange(ready.app, target)) {
        qCWarning(updateLog, "обновление не встало: %s", std::strerror(errno));
        co_return false;
    }

    // Read before it is overwritten, so that a failed start can put it back.
    const QVariant applied = env_.defaults->value(QString(appliedKey));
    env_.defaults->setValue(QString(appliedKey), ready.manifest.version);
    // Written out before the launch, so that the new program already finds its own version there.
    env_.defaults->sync();
    qCInfo(updateLog, "обновление %s на месте — перезапуск",
           qUtf8Printable(ready.manifest.version));

    QStringList arguments{u"--updated"_s};
    if (connect) arguments.append(u"--connect"_s);
    // After the exchange the installed path holds the new program, and `ready.app` holds the old
    // one.
    if (!env_.launch(UpdateBundle::executable(target), arguments)) {
        // The old program goes back in place: a bundle that cannot start is
        // no update.
        exchange(ready.app, target);
        // An invalid value means the key did not exist before, so it is removed rather than stored
        // empty.
        if (applied.isValid())
            env_.defaults->setValue(QString(appliedKey), applied);
        else
            env_.defaults->remove(QString(appliedKey));
        env_.defaults->sync();
        qCWarning(updateLog, "обновление не встало: %s", "новая версия не запустилась");
        co_return false;
    }
    // Reached only after the new program has started, so a failed launch leaves the old one
    // running.
    env_.quit();
    co_return true;
}

void Updater::clean(const std::optional<QString>& keep) const {
    QDir folder(env_.updateFolder);
    if (!folder.exists()) return;
    // Hidden and system entries are asked for too, since broken links are listed only with the
    // latter.
    const QFileInfoList entries =
        folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // For version 1.2.3 this keeps the folder "1.2.3" and the file "Vesk-1.2.3.zip".
        if (keep && (entry.fileName() == *keep || entry.fileName() == archiveName(*keep))) continue;
        // A link to a folder is removed as a link, so its target outside the update folder stays
        // untouched.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

}  // namespace vesk
