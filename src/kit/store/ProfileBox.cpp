/*
 * Keeps one text file and four connection settings in the app group, asking AppGroup anew on each
 * call and caching nothing. File operations report failure in their result, whereas the setters
 * return nothing, so a setting that could not be stored goes unnoticed by the caller. clear
 * touches both sides: the file first, then the pinned entrance.
 */
#include "store/ProfileBox.h"

#include "base/JsonSettings.h"
#include "base/Localized.h"
#include "base/SettingsKeys.h"
#include "base/Utf8.h"
#include "core/BypassSites.h"
#include "store/AppGroup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QVariant>

namespace quelt::ProfileBox {

namespace {

constexpr auto pinnedKey = SettingsKeys::pinnedEntrance;
constexpr auto gamesKey = SettingsKeys::gamesOn;
constexpr auto groupsKey = SettingsKeys::bypassGroups;
constexpr auto customKey = SettingsKeys::bypassCustom;

QVariant stored(QLatin1StringView key) {
    return AppGroup::value(QString(key));
}

void store(QLatin1StringView key, const QVariant& value) {
    // The value arrives as a filled optional, so this path sets a key and never removes it.
    AppGroup::setValue(QString(key), value);
}

QStringList storedTexts(QLatin1StringView key) {
    return JsonSettings::texts(stored(key));
}

std::expected<QString, Failure> filePath() {
    const std::optional<QString> folder = AppGroup::container();
    if (!folder) return std::unexpected(Failure::noContainer());
    return QDir(*folder).filePath(QString(fileName));
}

}  // namespace

QString Failure::errorDescription() const {
    switch (kind_) {
        case Kind::noContainer:
            return quelt::tr("нет общего контейнера группы %@", QString(AppGroup::id));
        case Kind::empty:
            return quelt::tr("настройка не записана");
    }
    return {};
}

QString errorDescription(const WriteError& error) {
    if (const auto* failure = std::get_if<Failure>(&error)) return failure->errorDescription();
    // The variant has two alternatives, so with Failure ruled out std::get finds a FileError.
    return std::get<FileError>(error).description;
}

std::expected<QUrl, Failure> url() {
    const auto path = filePath();
    if (!path) return std::unexpected(path.error());
    return QUrl::fromLocalFile(*path);
}

std::expected<void, WriteError> write(const QString& text) {
    const auto path = filePath();
    if (!path) return std::unexpected(path.error());
    // QSaveFile writes to a temporary file that takes the real name only in commit(). On an
    // earlier return its destructor discards the temporary and the old file stays. The permissions
    // are set before the first byte is written, so the text is not exposed in between.
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly)) return std::unexpected(FileError{file.errorString()});
    // The new file replaces the old one whole; it is the user's alone.
    if (!file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(text.toUtf8()) < 0 || !file.commit())
        return std::unexpected(FileError{file.errorString()});
    return {};
}

std::expected<QString, Failure> read() {
    const auto path = filePath();
    if (!path) return std::unexpected(path.error());
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) return std::unexpected(Failure::empty());
    // readAll has no failure result of its own and may return only part of the file, so error() is
    // checked before the bytes are used.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || bytes.isEmpty())
        return std::unexpected(Failure::empty());
    std::optional<QString> text = Utf8::decode(bytes);
    if (!text) return std::unexpected(Failure::empty());
    return std::move(*text);
}

bool exists() {
    const auto path = filePath();
    return path && QFileInfo::exists(*path);
}

std::expected<void, WriteError> clear() {
    const auto path = filePath();
    if (!path) return std::unexpected(path.error());
    QFile file(*path);
    // A missing file counts as cleared. When removal fails, the return comes before the unpinning,
    // so the pinned entrance stays along with the file it was chosen for.
    if (file.exists() && !file.remove()) return std::unexpected(FileError{file.errorString()});
    setPinnedEntrance(std::nullopt);
    return {};
}

std::optional<QString> pinnedEntrance() {
    const QVariant value = stored(pinnedKey);
    // The type is checked first because toString would also turn a stored number such as 5 into
    // the text "5", which would then pass for an identifier.
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty()) return std::nullopt;
    return value.toString();
}

void setPinnedEntrance(const std::optional<QString>& id) {
    store(pinnedKey, id.value_or(QStringLiteral("")));
}

bool gamesOn() {
    const QVariant value = stored(gamesKey);
    // toBool alone would give false for a missing value. With the type check, a missing value or a
    // text "false" reads as true, and only a stored boolean can switch this off.
    return value.typeId() == QMetaType::Bool ? value.toBool() : true;
}

void setGamesOn(bool on) {
    store(gamesKey, on);
}

QStringList bypassGroups() {
    return storedTexts(groupsKey);
}
void setBypassGroups(const QStringList& ids) {
    store(groupsKey, ids);
}
QStringList bypassCustom() {
    return storedTexts(customKey);
}
void setBypassCustom(const QStringList& sites) {
    store(customKey, sites);
}

QStringList bypassDomains() {
    return BypassSites::domains(bypassGroups(), bypassCustom());
}

}  // namespace quelt::ProfileBox
