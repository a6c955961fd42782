/*
 * Finds the group's folder and opens its settings afresh on each access, so a root changed by
 * setRoot counts from the next call. The override is the only state held here, and its mutex
 * guards both reading and replacing it. When no folder can be had, settings gives null, value an
 * invalid QVariant, and setValue does nothing.
 */
#include "store/AppGroup.h"

#include "base/JsonSettings.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

namespace quelt::AppGroup {

namespace {

struct RootOverride {
    QMutex mutex;
    std::optional<QString> root;
};

RootOverride& rootOverride() {
    // A local static is built on first use, and the language makes that safe when several threads
    // arrive at once.
    static RootOverride instance;
    return instance;
}

QString root() {
    RootOverride& o = rootOverride();
    QMutexLocker lock(&o.mutex);
    if (o.root) return *o.root;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

}  // namespace

std::optional<QString> container() {
    const QString base = root();
    if (base.isEmpty()) return std::nullopt;
    const QString path = QDir(base).filePath(QString(id));
    // mkpath also succeeds when the folder already exists, so later calls pass through here
    // unchanged.
    if (!QDir().mkpath(path)) return std::nullopt;
    // Made or not by us, the folder stays the user's alone.
    if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return std::nullopt;
    return path;
}

std::unique_ptr<QSettings> settings() {
    const std::optional<QString> folder = container();
    if (!folder) return nullptr;
    return JsonSettings::open(QDir(*folder).filePath(QStringLiteral("settings.json")));
}

QVariant value(const QString& key) {
    const auto group = settings();
    return group ? group->value(key) : QVariant();
}

void setValue(const QString& key, const std::optional<QVariant>& value) {
    const auto group = settings();
    if (!group) return;
    if (value)
        group->setValue(key, *value);
    else
        group->remove(key);
}

void setRoot(std::optional<QString> newRoot) {
    RootOverride& o = rootOverride();
    QMutexLocker lock(&o.mutex);
    o.root = std::move(newRoot);
}

}  // namespace quelt::AppGroup
