#include "TunnelStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

#include <sys/stat.h>

namespace vesk::tunnel {

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype maxText = 1024;
constexpr qint64 maxFile = 64 * 1024;
// A start carries a core configuration, which a request carries whole.
constexpr qint64 maxStart = 2 * quelt::TunnelWire::maxLine;

QString fileIn(const QString& folder) {
    return folder + u"/tunnel.json"_s;
}

QString startIn(const QString& folder) {
    return folder + u"/start.json"_s;
}

// The folder made root's only before anything is written into it.
bool ownFolder(const QString& folder) {
    return QDir().mkpath(folder) && ::chmod(QFile::encodeName(folder).constData(), 0700) == 0;
}

// Written whole or not at all, never readable by anyone but the owner: the
// file is private from its creation (the temporary one included).
bool writePrivate(const QString& path, const QByteArray& bytes) {
    const mode_t old = ::umask(0077);
    QSaveFile file(path);
    const bool opened = file.open(QIODevice::WriteOnly);
    ::umask(old);
    if (!opened) return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(bytes);
    return file.commit();
}

}  // namespace

TunnelStore::TunnelStore(QString folder) : folder_(std::move(folder)) {}

TunnelStore::Settings TunnelStore::cleaned(Settings settings) {
    for (QString* text : {&settings.providerBundleIdentifier, &settings.serverAddress,
                          &settings.localizedDescription})
        text->truncate(maxText);
    settings.onDemandRules =
        settings.onDemandRules.first(std::min<qsizetype>(settings.onDemandRules.size(), 16));
    return settings;
}

std::optional<TunnelStore::Settings> TunnelStore::load() const {
    QFile file(fileIn(folder_));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    if (file.size() > maxFile) return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject()) return std::nullopt;
    const auto saved = quelt::JsonRecord::decode<Settings>(document.object());
    if (!saved) return std::nullopt;
    return cleaned(*saved);
}

bool TunnelStore::save(const Settings& settings) {
    if (!ownFolder(folder_)) return false;
    return writePrivate(
        fileIn(folder_),
        QJsonDocument(quelt::JsonRecord::encode(cleaned(settings))).toJson(QJsonDocument::Compact));
}

std::optional<StartOptions> TunnelStore::loadStart() const {
    QFile file(startIn(folder_));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    if (file.size() > maxStart) return std::nullopt;
    const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonValue config = saved.value(u"config");
    const QJsonValue pinned = saved.value(u"pinned");
    const QJsonValue games = saved.value(u"games");
    if (!config.isString() || !(pinned.isUndefined() || pinned.isString()) ||
        !(games.isUndefined() || games.isBool()))
        return std::nullopt;
    StartOptions start{config.toString(), std::nullopt, games.toBool()};
    if (!pinned.toString().isEmpty()) start.pinned = pinned.toString();
    return start;
}

bool TunnelStore::saveStart(const StartOptions& start) {
    if (!ownFolder(folder_)) return false;
    QJsonObject saved{{u"config"_s, start.config}, {u"games"_s, start.games}};
    if (start.pinned) saved.insert(u"pinned"_s, *start.pinned);
    return writePrivate(startIn(folder_), QJsonDocument(saved).toJson(QJsonDocument::Compact));
}

void TunnelStore::forgetStart() {
    QFile::remove(startIn(folder_));
}

}  // namespace vesk::tunnel
