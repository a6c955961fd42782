/*
 * Keeps the user's one stored setup in three places: the link or pasted share keys in the secret
 * cache, the core's configuration in a file, and the profile, its refresh time, build and pin in
 * the settings. New contents from add and refresh both go through apply, which writes the file
 * first and then memory and settings. Whatever replaces or drops the setup raises generation_, by
 * which a refresh still waiting for its fetch learns that its result is out of date. Listeners
 * hear of changes through onChange.
 */
#include "DesktopProfile.h"

#include "desktop/AppIdentity.h"

#include "base/Localized.h"
#include "base/RefDate.h"
#include "base/Utf8.h"
#include "links/ShareKeys.h"
#include "service/OurSites.h"
#include "store/InstallID.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

namespace vesk {

using namespace Qt::StringLiterals;
using quelt::ServerProfile;
using quelt::SubscriptionLink;

namespace {

constexpr auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
// On a folder the execute bit is what lets the owner reach the files inside; without it the
// configuration could not be opened again.
constexpr auto ownerFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

}  // namespace

QString DesktopProfile::keysTitle() {
    return quelt::tr("Моя настройка");
}

DesktopProfile::Environment DesktopProfile::Environment::standard() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // An empty folder would make the configuration's path relative to the working directory, so a
    // fixed place under the home folder stands in.
    if (folder.isEmpty())
        folder = QDir::home().filePath(u".local/share/"_s + QString::fromLatin1(bundleIdentifier));
    return Environment{
        .defaults = std::shared_ptr<QSettings>(quelt::InstallID::applicationSettings()),
        .folder = folder,
        .appVersion = shortVersion(),
        .build = buildNumber(),
        .secrets = &SecretCache::standard(),
        .clock = quelt::Clock::system(),
        .transport = quelt::HttpTransport::live(),
        .sleeper = quelt::Sleeper::system(),
        .roads = quelt::TwoRoads::shared(),
        .installID = [] { return quelt::InstallID::current(); },
    };
}

// The branch is chosen at compile time for each type the variant holds. A type added to it must
// bring its own errorDescription() or get a branch here, else the build breaks.
QString DesktopProfile::Failure::errorDescription() const {
    return std::visit(
        [](const auto& failure) {
            using Kind = std::decay_t<decltype(failure)>;
            if constexpr (std::is_same_v<Kind, File>)
                return failure.description;
            else if constexpr (std::is_same_v<Kind, quelt::SecretBox::Failure>)
                return keychainWords(failure);
            else
                return failure.errorDescription();
        },
        value_);
}

QString DesktopProfile::Failure::keychainWords(const quelt::SecretBox::Failure& failure) {
    // The keychain's own description is a bare status number, which says
    // nothing to the user.
    // Trying again cannot help without a Secret Service: say what is missing.
    if (failure.status() == quelt::SecretBox::notAvailable)
        return quelt::tr(
            "Ссылка не сохранилась: в системе нет хранилища паролей (службы Secret Service, "
            "например gnome-keyring). Установи или запусти его, и ссылка сохранится.");
    if (failure.status() == quelt::SecretBox::interactionNotAllowed)
        return quelt::tr(
            "Ссылка не сохранилась: хранилище паролей закрыто или не запущено. Открой его и "
            "попробуй ещё раз.");
    return quelt::tr("Ссылка не сохранилась: хранилище паролей не ответило. Попробуй ещё раз.");
}

DesktopProfile::DesktopProfile(Environment environment, QObject* parent)
    : QObject(parent),
      env_(std::move(environment)),
      client_(quelt::ClientIdentity(env_.appVersion, env_.build, env_.installID,
                                    quelt::ClientIdentity::Platform::linux),
              env_.roads, env_.transport, env_.sleeper) {
    // Normally read before any model exists; a store made later reads it
    // here, once.
    env_.secrets->load({QString(linkAccount)});
    // The cache reports other accounts as well; only the link's arrival changes what this store
    // answers.
    connect(env_.secrets, &SecretCache::arrived, this, [this](const QString& account) {
        if (account == linkAccount) changed();
    });

    const QVariant stored = env_.defaults->value(QString(profileKey));
    // A value of another type, broken JSON or a profile that does not decode leaves profile_
    // empty. With a link stored, isStale then asks for a fetch, so nothing needs to be reported
    // here.
    if (stored.typeId() == QMetaType::QByteArray) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(stored.toByteArray(), &error);
        if (error.error == QJsonParseError::NoError && document.isObject()) {
            if (auto decoded = ServerProfile::decode(document.object()))
                profile_ = std::move(*decoded);
        }
    }
    const QVariant at = env_.defaults->value(QString(refreshedAtKey));
    if (at.typeId() == QMetaType::Double || at.typeId() == QMetaType::Int ||
        at.typeId() == QMetaType::LongLong) {
        const double seconds = at.toDouble();
        if (seconds > 0) refreshedAt_ = quelt::RefDate::from1970(seconds);
    }
}

QString DesktopProfile::configPath() const {
    return QDir(env_.folder).filePath(QString(configName));
}

void DesktopProfile::removeConfig() {
    // A file that stays is still the configuration: the next read says so.
    QFile::remove(configPath());
}

// Returns the cached read itself, not a copy, so that document() can keep its parse result in it.
// The next call may overwrite the contents behind the reference, so callers copy out what they
// need. A missing file and an unreadable one both count as empty bytes and give no text.
DesktopProfile::ConfigRead& DesktopProfile::readConfig() const {
    // The file is read whole every time: its bytes, not its size or time,
    // tell whether it changed (an edit by hand can keep both). Comparing
    // them costs far less than decoding and parsing them again.
    QByteArray bytes;
    QFile file(configPath());
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
        // A read that breaks off midway must not pass for a shorter configuration.
        if (file.error() != QFileDevice::NoError) bytes.clear();
    }
    if (bytes != configRead_.bytes) {
        std::optional<QString> text = bytes.isEmpty() ? std::nullopt : quelt::Utf8::decode(bytes);
        // New bytes also reset the parsed flag, which makes document() parse again; the old
        // document must not outlive its text.
        configRead_ = ConfigRead{std::move(bytes), std::move(text), std::nullopt, false};
    }
    return configRead_;
}

std::optional<QString> DesktopProfile::config() const {
    return readConfig().text;
}

std::optional<quelt::CoreDocument> DesktopProfile::document() const {
    ConfigRead& read = readConfig();
    // The flag is separate from the document because a failed parse leaves the document empty too.
    // Without it, a bad text would be parsed again on every call.
    if (!read.parsed) {
        read.document = read.text ? quelt::CoreDocument::parse(*read.text) : std::nullopt;
        read.parsed = true;
    }
    return read.document;
}

std::optional<QString> DesktopProfile::link() const {
    return env_.secrets->read(QString(linkAccount));
}

// Tells whether the setup should be fetched again. Without a link there is nothing to fetch, and
// pasted keys have no source to fetch from, so both count as fresh whatever their age. These
// checks come first, since the later ones would call a setup without a time stale.
bool DesktopProfile::isStale() const {
    if (!env_.secrets->read(QString(linkAccount))) return false;
    if (profile_ && profile_->foreign &&
        profile_->foreign->kind == ServerProfile::Foreign::Kind::keys)
        return false;
    if (!refreshedAt_ || !profile_) return true;
    // apply stores the build it ran under, so the first check after the application changes its
    // build asks for a new fetch even if the profile is young.
    const QVariant build = env_.defaults->value(QString(refreshedBuildKey));
    if (build.typeId() != QMetaType::QString || build.toString() != env_.build) return true;
    const double age = refreshedAt_->msecsTo(env_.clock->now()) / 1000.0;
    // With refreshHours at 12 the limit is 43200 seconds: an age of exactly 43200 is still fresh,
    // 43200.5 is stale.
    return age > double(profile_->refreshHours) * 3600.0;
}

// Fetches the stored link again and returns the text of a failure. Nothing is returned on success,
// but also when no fetch was made (one is already running, the setup is pasted keys, or no link
// parses) and when the result was dropped, so an empty answer does not prove that the profile is
// new.
QCoro::Task<std::optional<QString>> DesktopProfile::refresh() {
    if (isRefreshing_) co_return std::nullopt;
    if (profile_ && profile_->foreign &&
        profile_->foreign->kind == ServerProfile::Foreign::Kind::keys)
        co_return std::nullopt;
    const std::optional<QString> stored = link();
    if (!stored) co_return std::nullopt;
    auto parsed = SubscriptionLink::fromParsing(*stored);
    if (!parsed) co_return std::nullopt;

    // Set before the first await, so that a second call made while the fetch runs returns at once.
    isRefreshing_ = true;
    changed();
    const quint64 generation = generation_;
    QPointer<DesktopProfile> self(this);
    // The coroutine fetches through its own copy of the client, as the store, and client_ with it,
    // may be destroyed during the await.
    const quelt::ProfileClient client = client_;
    const quelt::ProfileClient::Result fetched = co_await client.fetch(std::move(*parsed));
    if (!self) co_return std::nullopt;

    std::optional<QString> outcome;
    // The setup was replaced or forgotten while this fetch ran: what came
    // back belongs to a setup that is no longer the user's.
    if (generation_ != generation || link() != stored) {
        outcome = std::nullopt;
    } else if (!fetched) {
        outcome = fetched.error().errorDescription();
    } else if (auto applied = apply(*fetched); !applied) {
        outcome = applied.error().description;
    }
    // On success apply has already told the listener of the new profile while isRefreshing_ was
    // still true. The flag is cleared before this second call, which lets the listener see that
    // the refresh is over.
    isRefreshing_ = false;
    changed();
    co_return outcome;
}

// Replaces the setup with a link or, if the text is no link, with share keys. The link is fetched
// before anything is stored, so a failed fetch leaves the previous setup whole. Then the secret is
// written, the generation raised, the pin cleared and the profile applied, and a failure in that
// last step puts link and pin back.
QCoro::Task<std::expected<void, DesktopProfile::Failure>> DesktopProfile::add(QString text) {
    QPointer<DesktopProfile> self(this);
    const std::optional<QString> previousLink = link();
    // Kept as the raw value, so that restore can tell a key that was absent from one that held an
    // empty text.
    const QVariant previousPin = env_.defaults->value(QString(pinnedKey));

    auto parsed = SubscriptionLink::fromParsing(text);
    if (parsed) {
        const quelt::ProfileClient client = client_;
        const quelt::ProfileClient::Result fetched = co_await client.fetch(*parsed);
        // The store is gone and there is nothing left to write to, but the awaiting caller still
        // needs a result.
        if (!self) co_return std::unexpected(Failure(quelt::ProfileClient::Failure::offline()));
        if (!fetched) co_return std::unexpected(Failure(fetched.error()));
        const QString linkText = parsed->text();
        const QString account(linkAccount);
        const auto written = co_await env_.secrets->write(linkText, account);
        if (!self) co_return std::unexpected(Failure(quelt::ProfileClient::Failure::offline()));
        if (!written) co_return std::unexpected(Failure(written.error()));
        // A refresh that began with the previous link sees the new number and drops what it
        // fetched.
        ++generation_;
        // The pin names an entrance of the previous setup's list. pinned() reads the empty text as
        // no pin.
        env_.defaults->setValue(QString(pinnedKey), QString());
        if (auto stored = apply(*fetched); !stored) {
            // apply can fail only while writing the file, before it touches profile_ or the
            // settings, and an uncommitted save leaves the old file in place. Link and pin are
            // therefore all that has to be put back.
            restore(previousLink, previousPin);
            co_return std::unexpected(Failure(stored.error()));
        }
        co_return {};
    }

    // Not a link: pasted share keys. Whatever goes wrong here, the user is
    // told why the text is no link, the likelier mistake.
    const auto keys = quelt::ShareKeys::fromParsing(text);
    if (!keys) co_return std::unexpected(Failure(parsed.error()));
    // The kind keys marks a setup that isStale and refresh leave alone.
    const ServerProfile profile = ServerProfile::fromKeys(*keys, ServerProfile::Foreign::Kind::keys,
                                                          std::nullopt, keysTitle());
    const QString keysText = keys->text();
    const QString account(linkAccount);
    // The keys go under the same account as a link would, so link() returns their text for such a
    // setup.
    const auto written = co_await env_.secrets->write(keysText, account);
    if (!self) co_return std::unexpected(Failure(parsed.error()));
    if (!written) co_return std::unexpected(Failure(parsed.error()));
    ++generation_;
    env_.defaults->setValue(QString(pinnedKey), QString());
    if (!apply(profile)) {
        restore(previousLink, previousPin);
        co_return std::unexpected(Failure(parsed.error()));
    }
    co_return {};
}

void DesktopProfile::restore(const std::optional<QString>& previous, const QVariant& pin) {
    // Put back in memory at once and in the keychain in turn: the stored
    // profile still belongs to the previous link.
    if (previous)
        env_.secrets->writeLater(*previous, QString(linkAccount));
    else
        env_.secrets->removeLater(QString(linkAccount));
    // An invalid value means the key did not exist before, so it is removed rather than written as
    // empty.
    if (pin.isValid())
        env_.defaults->setValue(QString(pinnedKey), pin);
    else
        env_.defaults->remove(QString(pinnedKey));
}

// Stores a link to one of our own sites without fetching it; other text is ignored without a word.
// The old profile and configuration are dropped, and a link without a profile is stale, so the
// next freshness check calls for the fetch.
void DesktopProfile::remember(const QString& text) {
    const auto parsed = SubscriptionLink::fromParsing(text);
    if (!parsed) return;
    if (!quelt::OurSites::isOurs(parsed->host().toLower())) return;
    // Without this check, opening the same link again would wipe a working configuration until the
    // next fetch.
    if (isCurrent(text)) return;
    forgetConfig();
    ++generation_;
    env_.secrets->writeLater(parsed->text(), QString(linkAccount));
    changed();
}

// Compares the parsed addresses, not the texts, so two spellings that parse to the same address
// count as one link. If either side does not parse as a link, the answer is false.
bool DesktopProfile::isCurrent(const QString& text) const {
    const std::optional<QString> stored = link();
    if (!stored) return false;
    const auto mine = SubscriptionLink::fromParsing(*stored);
    const auto given = SubscriptionLink::fromParsing(text);
    return mine && given && mine->url() == given->url();
}

// An empty text is how a cleared pin is stored, here as well as by ConnectionModel::choose, so it
// reads the same as a missing key.
std::optional<QString> DesktopProfile::pinned() const {
    const QVariant value = env_.defaults->value(QString(pinnedKey));
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty()) return std::nullopt;
    return value.toString();
}

// Has a value only for a stored link whose host is one of our sites and which carries a token;
// ConnectionModel::forgetSetup takes that as the sign that the setup was ours.
std::optional<QUrl> DesktopProfile::cabinetURL() const {
    const std::optional<QString> stored = link();
    if (!stored) return std::nullopt;
    const auto parsed = SubscriptionLink::fromParsing(*stored);
    if (!parsed) return std::nullopt;
    const QString host = parsed->host();
    if (!quelt::OurSites::isOurs(host.toLower())) return std::nullopt;
    const std::optional<QString> token = parsed->bearer();
    if (!token || token->isEmpty()) return std::nullopt;
    // The characters a path may hold as they are; "/" too, as the token is
    // one path component and has none.
    const QByteArray encoded = QUrl::toPercentEncoding(*token, "!$&'()*+,;=:@/");
    // The token "a b?c" arrives here as a%20b%3Fc, so its question mark cannot begin a query.
    // Strict mode refuses a malformed address where the tolerant one would try to repair it.
    QUrl url(u"https://"_s + host + u"/lk/"_s + QString::fromLatin1(encoded), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    return url;
}

void DesktopProfile::forget() {
    // Keeps a refresh that is still waiting from bringing the forgotten setup back with its
    // result.
    ++generation_;
    env_.secrets->removeLater(QString(linkAccount));
    forgetConfig();
    changed();
}

// Drops everything derived from the link but not the link itself. It neither raises the generation
// nor tells the listener: forget and remember do both around it, once the link is dealt with too.
void DesktopProfile::forgetConfig() {
    removeConfig();
    env_.defaults->remove(QString(profileKey));
    env_.defaults->remove(QString(refreshedAtKey));
    env_.defaults->remove(QString(refreshedBuildKey));
    env_.defaults->setValue(QString(pinnedKey), QString());
    env_.defaults->sync();
    profile_.reset();
    refreshedAt_.reset();
}

// Makes sure of the folder, then replaces the file as a whole. QSaveFile writes to a temporary
// file and puts it in place only on commit, so a failure at any step leaves the previous
// configuration readable.
std::expected<void, DesktopProfile::Failure::File> DesktopProfile::writeConfig(
    const QString& text) {
    QDir folder(env_.folder);
    if (!folder.exists()) {
        // The parents as usual, the folder itself the user's alone from the
        // start.
        const QString parent = QFileInfo(env_.folder).absolutePath();
        if (!QDir().mkpath(parent) || !QDir().mkdir(env_.folder, ownerFolder)) {
            // Another process may have made the folder since the first check, which makes mkdir
            // fail although the folder is there. Only a folder still missing is an error.
            if (!folder.exists())
                return std::unexpected(
                    Failure::File{quelt::tr("Не удалось создать папку %@", env_.folder)});
        }
    }
    // Done on every write, as a folder that existed before may have wider permissions.
    if (!QFile::setPermissions(env_.folder, ownerFolder))
        return std::unexpected(
            Failure::File{quelt::tr("Не удалось создать папку %@", env_.folder)});

    QSaveFile file(configPath());
    if (!file.open(QIODevice::WriteOnly)) return std::unexpected(Failure::File{file.errorString()});
    // Set on the new file before a byte of the configuration is in it.
    const QByteArray bytes = text.toUtf8();
    // The order matters: each step runs only if the one before it succeeded, and commit comes
    // last, so a file with the wrong permissions or a failed write never replaces the old one.
    if (!file.setPermissions(ownerOnly) || file.write(bytes) < 0 || !file.commit())
        return std::unexpected(Failure::File{file.errorString()});
    return {};
}

// Makes a profile the current one. The file goes first because it is the only step that reports a
// failure; on one, memory and settings still describe the previous setup.
std::expected<void, DesktopProfile::Failure::File> DesktopProfile::apply(
    const ServerProfile& profile) {
    if (profile.xrayConfig) {
        if (auto written = writeConfig(*profile.xrayConfig); !written) return written;
    } else {
        // A profile that brings no configuration must not leave the previous one's file to be read
        // as its own.
        removeConfig();
    }
    // The configuration is in the file by now, so memory and settings take the copy that
    // withoutConfig gives.
    profile_ = profile.withoutConfig();
    refreshedAt_ = env_.clock->now();
    env_.defaults->setValue(QString(profileKey),
                            QJsonDocument(profile_->encode()).toJson(QJsonDocument::Compact));
    env_.defaults->setValue(QString(refreshedAtKey), quelt::RefDate::to1970(*refreshedAt_));
    // Together with the time above, this is what isStale later compares.
    env_.defaults->setValue(QString(refreshedBuildKey), env_.build);
    env_.defaults->sync();
    changed();
    return {};
}

// The callback is optional. Callers update the state first, so the listener can read the new
// values from within it.
void DesktopProfile::changed() {
    if (onChange) onChange();
}

}  // namespace vesk
