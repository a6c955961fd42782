/*
 * Holds the current road in memory and mirrors changes to a settings store. The constructor loads
 * the stored value, road() reads only the field, and remember() updates the field first and then
 * writes the store, each step under its own lock.
 */
#include "service/RoadMemory.h"

#include "RawValue.h"
#include "base/JsonSettings.h"
#include "base/SettingsKeys.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace quelt {

RoadMemory::RoadMemory(std::shared_ptr<QSettings> defaults, QString key)
    : defaults_(std::move(defaults)), key_(std::move(key)) {
    if (defaults_) {
        const QVariant stored = defaults_->value(key_);
        if (stored.typeId() == QMetaType::QString && stored.toString() == u"direct"_s)
            current_ = Road::direct;
    }
}

std::shared_ptr<RoadMemory> RoadMemory::standard() {
    static const std::shared_ptr<RoadMemory> memory = std::make_shared<RoadMemory>(
        std::make_shared<QSettings>(JsonSettings::format(), QSettings::UserScope,
                                    QCoreApplication::organizationName(),
                                    QCoreApplication::applicationName()),
        QString(SettingsKeys::road));
    return memory;
}

Road RoadMemory::road() const {
    std::lock_guard guard(lock_);
    return current_;
}

void RoadMemory::remember(Road road) {
    {
        // The inner block frees lock_ before the write, so road() never waits for the disk.
        std::lock_guard guard(lock_);
        if (current_ == road) return;
        current_ = road;
    }
    if (!defaults_) return;
    std::lock_guard guard(storeLock_);
    defaults_->setValue(key_, rawValue(road));
    // Writes now; otherwise QSettings saves later and a crash could lose the change.
    defaults_->sync();
}

}  // namespace quelt
