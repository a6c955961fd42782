#include "TunnelStore.h"

#include "tunnel/TunnelWire.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <sys/stat.h>

namespace vesk::tunnel {

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype maxText = 1024;
constexpr qint64 maxFile = 64 * 1024;
// A start is a core configuration, which a request carries whole.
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

QJsonObject TunnelStore::cleaned(const QJsonObject& settings) {
    QJsonObject out;
    for (const QString& key :
         {u"tunnelProvider"_s, u"disconnectOnSleep"_s, u"enabled"_s, u"onDemandEnabled"_s})
        if (settings.value(key).isBool()) out.insert(key, settings.value(key));
    for (const QString& key :
         {u"providerBundleIdentifier"_s, u"serverAddress"_s, u"localizedDescription"_s})
        if (settings.value(key).isString())
            out.insert(key, settings.value(key).toString().left(maxText));
    QJsonArray rules;
    for (const QJsonValue& rule : settings.value(u"onDemandRules").toArray())
        if (rule == u"connect"_s && rules.size() < 16) rules.append(rule);
    out.insert(u"onDemandRules"_s, rules);
    return out;
}

bool TunnelStore::keepOn(const QJsonObject& settings) {
    return settings.value(u"onDemandEnabled").toBool() &&
           !settings.value(u"onDemandRules").toArray().isEmpty();
}

std::optional<QJsonObject> TunnelStore::load() const {
    QFile file(fileIn(folder_));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    if (file.size() > maxFile) return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject()) return std::nullopt;
    return cleaned(document.object());
}

bool TunnelStore::save(const QJsonObject& settings) {
    if (!ownFolder(folder_)) return false;
    return writePrivate(fileIn(folder_),
                        QJsonDocument(cleaned(settings)).toJson(QJsonDocument::Compact));
}

std::optional<TunnelStore::KeptStart> TunnelStore::loadStart() const {
    QFile file(startIn(folder_));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    if (file.size() > maxStart) return std::nullopt;
    const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonValue config = saved.value(u"config");
    const int port = saved.value(u"metricsPort").toInt(-1);
    if (!config.isString() || port < 0 || port > 65535) return std::nullopt;
    return KeptStart{config.toString().toUtf8(), quint16(port)};
}

bool TunnelStore::saveStart(const KeptStart& start) {
    if (!ownFolder(folder_)) return false;
    const QJsonObject saved{{u"config"_s, QString::fromUtf8(start.config)},
                            {u"metricsPort"_s, int(start.metricsPort)}};
    return writePrivate(startIn(folder_), QJsonDocument(saved).toJson(QJsonDocument::Compact));
}

void TunnelStore::forgetStart() {
    QFile::remove(startIn(folder_));
}

}  // namespace vesk::tunnel
