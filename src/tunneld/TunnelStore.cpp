#include "TunnelStore.h"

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

QString fileIn(const QString& folder) {
    return folder + u"/tunnel.json"_s;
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
    const QByteArray folder = QFile::encodeName(folder_);
    if (!QDir().mkpath(folder_) || ::chmod(folder.constData(), 0700) != 0) return false;
    QSaveFile file(fileIn(folder_));
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(cleaned(settings)).toJson(QJsonDocument::Compact));
    return file.commit();
}

}  // namespace vesk::tunnel
