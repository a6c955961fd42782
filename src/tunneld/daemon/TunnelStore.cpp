#include "TunnelStore.h"

#include "system/StateFolder.h"

#include "tunnel/TunnelWire.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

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
const QString holdName = u"hold.json"_s;

// The bytes of one file of the folder, when it is root's own and at most
// `limit` long; a link planted there is never followed.
std::optional<QByteArray> readPrivate(const StateFolder* folder, const QString& name,
                                      qint64 limit) {
    quelt::Descriptor fd = folder ? folder->open(name, O_RDONLY) : quelt::Descriptor();
    if (!fd) return std::nullopt;
    QFile file;
    if (!file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return std::nullopt;
    // The file closes it from now on.
    [[maybe_unused]] const int handed = fd.release();
    if (file.size() > limit) return std::nullopt;
    return file.read(limit + 1);
}

// Written whole or not at all, never readable by anyone but the owner: the
// file is private from its creation, and a link standing at its name is
// replaced, never written through.
bool writePrivate(const StateFolder* folder, const QString& name, const QByteArray& bytes) {
    return folder && folder->write(name, bytes, 0600);
}

}  // namespace

TunnelStore::TunnelStore(QString folder)
    : path_(std::move(folder)), folder_(StateFolder::opened(path_)) {}

const StateFolder* TunnelStore::readable() const {
    if (!folder_ || folder_->removed()) folder_ = StateFolder::opened(path_);
    return folder_ ? &*folder_ : nullptr;
}

const StateFolder* TunnelStore::writable() {
    if (!folder_ || folder_->removed())
        folder_ = StateFolder::claim(path_);
    else if (!folder_->keepPrivate())
        return nullptr;
    return folder_ ? &*folder_ : nullptr;
}

TunnelStore::Settings TunnelStore::cleaned(Settings settings) {
    for (QString* text : {&settings.providerBundleIdentifier, &settings.serverAddress,
                          &settings.localizedDescription})
        text->truncate(maxText);
    settings.onDemandRules =
        settings.onDemandRules.first(std::min<qsizetype>(settings.onDemandRules.size(), 16));
    return settings;
}

std::optional<TunnelStore::Settings> TunnelStore::load() const {
    const std::optional<QByteArray> bytes = readPrivate(readable(), fileName, maxFile);
    if (!bytes) return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    if (!document.isObject()) return std::nullopt;
    const auto saved = quelt::JsonRecord::decode<Settings>(document.object());
    if (!saved) return std::nullopt;
    return cleaned(*saved);
}

bool TunnelStore::save(const Settings& settings) {
    return writePrivate(
        writable(), fileName,
        QJsonDocument(quelt::JsonRecord::encode(cleaned(settings))).toJson(QJsonDocument::Compact));
}

std::optional<StartOptions> TunnelStore::loadStart() const {
    const std::optional<QByteArray> bytes = readPrivate(readable(), startName, maxStart);
    if (!bytes) return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    if (!document.isObject()) return std::nullopt;
    const auto saved = quelt::JsonRecord::decode<StartOptions>(document.object());
    if (!saved) return std::nullopt;
    return saved->cleaned();
}

bool TunnelStore::saveStart(const StartOptions& start) {
    return writePrivate(
        writable(), startName,
        QJsonDocument(quelt::JsonRecord::encode(start)).toJson(QJsonDocument::Compact));
}

void TunnelStore::forgetStart() {
    if (const StateFolder* folder = readable()) folder->remove(startName);
}

std::optional<TunnelStore::Hold> TunnelStore::loadHold() const {
    const std::optional<QByteArray> bytes = readPrivate(readable(), holdName, maxFile);
    if (!bytes) return std::nullopt;
    const QJsonObject saved = QJsonDocument::fromJson(*bytes).object();
    const QJsonValue boot = saved.value(u"boot");
    const QJsonValue since = saved.value(u"sinceBootMs");
    if (!boot.isString() || !since.isDouble()) return std::nullopt;
    // A whole number of milliseconds that no boot outlasts; anything else
    // is no hold.
    const double ms = since.toDouble();
    if (!(ms >= 0 && ms <= 1e12) || ms != double(qint64(ms))) return std::nullopt;
    return Hold{boot.toString().left(maxText), qint64(ms)};
}

bool TunnelStore::saveHold(const Hold& hold) {
    const QJsonObject record{{u"boot"_s, hold.boot}, {u"sinceBootMs"_s, double(hold.sinceBootMs)}};
    return writePrivate(writable(), holdName, QJsonDocument(record).toJson(QJsonDocument::Compact));
}

void TunnelStore::forgetHold() {
    if (const StateFolder* folder = readable()) folder->remove(holdName);
}

}  // namespace vesk::tunnel
