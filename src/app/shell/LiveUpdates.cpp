/*
 * Hands the updater's ready signal to the owner and answers which version is ready and which one
 * the settings record as applied.
 */
#include "LiveUpdates.h"

namespace vesk {

LiveUpdates::LiveUpdates(Updater::Environment environment)
    : defaults_(environment.defaults), updater_(std::make_unique<Updater>(std::move(environment))) {
    updater_->onReady = [this] {
        if (onReady) onReady();
    };
}

std::optional<QString> LiveUpdates::readyVersion() const {
    if (!updater_->ready()) return std::nullopt;
    return updater_->ready()->manifest.version;
}

std::optional<QString> LiveUpdates::applied() const {
    if (!defaults_) return std::nullopt;
    const QVariant value = defaults_->value(QString(Updater::appliedKey));
    // A key that was never written gives an invalid variant, so it too ends here as nothing.
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString();
}

}  // namespace vesk
