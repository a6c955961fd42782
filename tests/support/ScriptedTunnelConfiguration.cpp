/*
 * Keeps working settings apart from the last saved ones: a successful save copies the first over
 * the second, and a successful load copies them back, dropping unsaved edits. Both calls finish
 * without suspending.
 */
#include "ScriptedTunnelConfiguration.h"

#include "ScriptedTunnelPreferences.h"

namespace vesk::platform {

ScriptedTunnelConfiguration::ScriptedTunnelConfiguration(std::shared_ptr<QStringList> journal,
                                                         ScriptedTunnelPreferences* preferences,
                                                         TunnelSettings settings)
    : journal_(journal), preferences_(preferences), session_(journal, preferences) {
    settings_ = std::move(settings);
}

QString ScriptedTunnelConfiguration::snapshot(const TunnelSettings& settings) {
    return QStringLiteral("onDemand=%1 rules=%2")
        .arg(settings.onDemandEnabled ? 1 : 0)
        .arg(settings.onDemandRules.size());
}

QCoro::Task<std::optional<TunnelError>> ScriptedTunnelConfiguration::save() {
    ++saves_;
    journal_->append(QStringLiteral("save ") + snapshot(settings_));
    // An empty entry in the script means success and is used up like an error; saveError counts
    // only once the script has run out.
    const std::optional<TunnelError> result =
        saveScript.isEmpty() ? saveError : saveScript.takeFirst();
    if (!result) {
        stored_ = settings_;
        if (preferences_) preferences_->keep(this);
    }
    co_return result;
}

QCoro::Task<std::optional<TunnelError>> ScriptedTunnelConfiguration::loadBack() {
    const std::optional<TunnelError> result =
        loadScript.isEmpty() ? loadError : loadScript.takeFirst();
    // Before the first successful save there is nothing to restore, so the current settings stay,
    // even for a configuration added as already saved.
    if (!result && stored_) settings_ = *stored_;
    journal_->append(QStringLiteral("loadBack ") + snapshot(settings_));
    co_return result;
}

}  // namespace vesk::platform
