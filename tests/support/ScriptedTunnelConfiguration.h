// A tunnel configuration of the scripted preferences: save and loadBack write
// the on-demand state they saw to the journal and can be scripted to fail;
// loadBack returns the settings last saved. It owns one scripted session,
// unless the test takes it away.
#pragma once

#include "ScriptedTunnelSession.h"

#include "vpn/TunnelConfiguration.h"

#include <QList>
#include <QStringList>

#include <memory>

namespace vesk::platform {

class ScriptedTunnelPreferences;

class ScriptedTunnelConfiguration final : public TunnelConfiguration {
public:
    ScriptedTunnelConfiguration(std::shared_ptr<QStringList> journal,
                                ScriptedTunnelPreferences* preferences, TunnelSettings settings);

    QCoro::Task<std::optional<TunnelError>> save() override;
    QCoro::Task<std::optional<TunnelError>> loadBack() override;
    TunnelSession* session() override { return hasSession ? &session_ : nullptr; }

    ScriptedTunnelSession& scripted() { return session_; }
    // False: the configuration's connection is not a tunnel session.
    bool hasSession = true;

    // Results of the next saves and loads in order, then these defaults.
    QList<std::optional<TunnelError>> saveScript;
    QList<std::optional<TunnelError>> loadScript;
    std::optional<TunnelError> saveError;
    std::optional<TunnelError> loadError;

    // The settings as the last successful save left them in the preferences.
    const std::optional<TunnelSettings>& stored() const { return stored_; }
    int saves() const { return saves_; }

    // The journal's word for a settings snapshot: "onDemand=1 rules=1".
    static QString snapshot(const TunnelSettings& settings);

private:
    std::shared_ptr<QStringList> journal_;
    ScriptedTunnelPreferences* preferences_;
    ScriptedTunnelSession session_;
    std::optional<TunnelSettings> stored_;
    int saves_ = 0;
};

}  // namespace vesk::platform
