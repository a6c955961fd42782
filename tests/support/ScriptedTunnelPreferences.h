// Scripted tunnel preferences for tests: the saved configurations (none, one
// or two), a scriptable load failure, and the ordered journal of every call
// made on them, their configurations and sessions.
//
// Journal entries: "loadAll", "makeNew", "save onDemand=1 rules=1",
// "loadBack onDemand=0 rules=0", "stop", "start config=… pinned=… games=…",
// "message <bytes>".
#pragma once

#include "ScriptedTunnelConfiguration.h"

#include "vpn/TunnelPreferences.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace vesk::platform {

class ScriptedTunnelPreferences final : public TunnelPreferences {
    Q_OBJECT
public:
    ScriptedTunnelPreferences();

    QCoro::Task<std::expected<Configurations, TunnelError>> loadAll() override;
    std::shared_ptr<TunnelConfiguration> makeNew() override;

    // A configuration already saved for the application (by default the
    // tunnel's own provider), at the end of the system's list.
    std::shared_ptr<ScriptedTunnelConfiguration> addSaved(int status = TunnelSession::disconnected);
    std::shared_ptr<ScriptedTunnelConfiguration> addSaved(TunnelSettings settings, int status);
    // The configurations in the preferences, in the system's order.
    const QList<std::shared_ptr<ScriptedTunnelConfiguration>>& saved() const { return saved_; }
    // The configurations handed out by makeNew(), saved or not.
    const QList<std::shared_ptr<ScriptedTunnelConfiguration>>& made() const { return made_; }

    // Scripts each configuration as makeNew() hands it out.
    std::function<void(ScriptedTunnelConfiguration&)> onMakeNew;

    // loadAll() fails with this while it is set.
    std::optional<TunnelError> loadError;

    QStringList& journal() { return *journal_; }
    const std::shared_ptr<QStringList>& sharedJournal() const { return journal_; }

    // Settings of a saved tunnel of this application's provider.
    static TunnelSettings ownSettings();

private:
    friend class ScriptedTunnelConfiguration;
    void keep(ScriptedTunnelConfiguration* configuration);

    std::shared_ptr<QStringList> journal_ = std::make_shared<QStringList>();
    QList<std::shared_ptr<ScriptedTunnelConfiguration>> saved_;
    QList<std::shared_ptr<ScriptedTunnelConfiguration>> made_;
};

}  // namespace vesk::platform
