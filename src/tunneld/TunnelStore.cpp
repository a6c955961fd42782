#include "TunnelStore.h"

#include "StateFolder.h"

#include "tunnel/TunnelWire.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::tunnel {

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype maxText = 1024;
constexpr qint64 maxFile = 64 * 1024;
// A start carries a core configuration, which a request carries whole.
constexpr qint64 maxStart = 2 * quelt::TunnelWire::maxLine;

const QString fileName = u"tunnel.json"_s;
const QString startName = u"start.json"_s;

// The folder made root's only before anything is written into it.
bool ownFolder(const QString& folder) {
    return StateFolder::claim(folder);
}

// The bytes of one file of the folder, when it is root's own and at most
// `limit` long; a link planted there is never followed.
std::optional<QByteArray> readPrivate(const QString& folder, const QString& name, qint64 limit) {
    const int fd = StateFolder::open(folder, name, O_RDONLY);
    if (fd < 0) return std::nullopt;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    if (file.size() > limit) return std::nullopt;
    return file.read(limit + 1);
}

// Written whole or not at all, never readable by anyone but the owner: the
// file is private from its creation, and a link standing at its name is
// replaced, never written through.
bool writePrivate(const QString& folder, const QString& name, const QByteArray& bytes) {
    return StateFolder::write(folder, name, bytes, 0600);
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
    const std::optional<QByteArray> bytes = readPrivate(folder_, fileName, maxFile);
    if (!bytes) return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    if (!document.isObject()) return std::nullopt;
    const auto saved = quelt::JsonRecord::decode<Settings>(document.object());
    if (!saved) return std::nullopt;
    return cleaned(*saved);
}

bool TunnelStore::save(const Settings& settings) {
    if (!ownFolder(folder_)) return false;
    return writePrivate(
        folder_, fileName,
        QJsonDocument(quelt::JsonRecord::encode(cleaned(settings))).toJson(QJsonDocument::Compact));
}

std::optional<StartOptions> TunnelStore::loadStart() const {
    const std::optional<QByteArray> bytes = readPrivate(folder_, startName, maxStart);
    if (!bytes) return std::nullopt;
    const QJsonObject saved = QJsonDocument::fromJson(*bytes).object();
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
    return writePrivate(folder_, startName, QJsonDocument(saved).toJson(QJsonDocument::Compact));
}

void TunnelStore::forgetStart() {
    QFile::remove(folder_ + u'/' + startName);
}

}  // namespace vesk::tunnel
