/*
 * Hands out configurations that share one journal and point back to these preferences. New ones
 * wait in the made list until a successful save calls keep(), which enters them in the saved list
 * that loadAll() reads; those added as saved are there at once.
 */
#include "ScriptedTunnelPreferences.h"

namespace vesk::platform {

ScriptedTunnelPreferences::ScriptedTunnelPreferences() = default;

TunnelSettings ScriptedTunnelPreferences::ownSettings() {
    TunnelSettings s;
    s.tunnelProvider = true;
    s.providerBundleIdentifier = QStringLiteral("app.quelt.mac.tunnel");
    s.serverAddress = QStringLiteral("Vesk");
    s.localizedDescription = QStringLiteral("Vesk");
    s.enabled = true;
    return s;
}

QCoro::Task<std::expected<TunnelPreferences::Configurations, TunnelError>>
ScriptedTunnelPreferences::loadAll() {
    journal_->append(QStringLiteral("loadAll"));
    if (loadError) co_return std::unexpected(*loadError);
    Configurations list;
    for (const auto& c : saved_) list.append(c);
    co_return list;
}

std::shared_ptr<TunnelConfiguration> ScriptedTunnelPreferences::makeNew() {
    journal_->append(QStringLiteral("makeNew"));
    auto c = std::make_shared<ScriptedTunnelConfiguration>(journal_, this, TunnelSettings{});
    c->scripted().scriptStatus({TunnelSession::invalid});
    made_.append(c);
    // Runs before the caller gets the configuration, so a test can script the outcome of its very
    // first save.
    if (onMakeNew) onMakeNew(*c);
    return c;
}

std::shared_ptr<ScriptedTunnelConfiguration> ScriptedTunnelPreferences::addSaved(int status) {
    return addSaved(ownSettings(), status);
}

std::shared_ptr<ScriptedTunnelConfiguration> ScriptedTunnelPreferences::addSaved(
    TunnelSettings settings, int status) {
    auto c = std::make_shared<ScriptedTunnelConfiguration>(journal_, this, std::move(settings));
    c->scripted().scriptStatus({status});
    saved_.append(c);
    return c;
}

// Runs after each successful save, so a configuration already listed must return early or a second
// save would list it twice. The raw pointer is matched against made_ to find the shared pointer
// that owns it.
void ScriptedTunnelPreferences::keep(ScriptedTunnelConfiguration* configuration) {
    for (const auto& c : saved_)
        if (c.get() == configuration) return;
    for (const auto& c : made_) {
        if (c.get() == configuration) {
            saved_.append(c);
            return;
        }
    }
}

}  // namespace vesk::platform
