/*
 * Opens defaults.json on first call and keeps it; the application's names must be set before then,
 * since Qt builds the data folder's path from them.
 */
#include "UserDefaults.h"

#include "base/JsonSettings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace vesk::UserDefaults {

QSettings& store() {
    static const std::unique_ptr<QSettings> settings = [] {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(folder);
        return quelt::JsonSettings::open(QDir(folder).filePath(QStringLiteral("defaults.json")));
    }();
    return *settings;
}

}  // namespace vesk::UserDefaults
