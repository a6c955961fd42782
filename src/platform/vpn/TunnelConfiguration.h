// One tunnel configuration kept in the system's tunnel preferences: its
// settings, which the application edits in place and then saves, and its
// session.
//
// Everything runs on the GUI thread. Configurations are shared handles
// (std::shared_ptr): the holder keeps the object alive across its awaits.
#pragma once

#include "TunnelError.h"
#include "TunnelSession.h"
#include "TunnelSettings.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace vesk::platform {

class TunnelConfiguration {
public:
    virtual ~TunnelConfiguration() = default;

    // The settings as last loaded or edited; edits take effect on save().
    TunnelSettings& settings() { return settings_; }
    const TunnelSettings& settings() const { return settings_; }

    // Writes the settings to the system's preferences (creating the
    // configuration there when it is new). Nothing means saved.
    virtual QCoro::Task<std::optional<TunnelError>> save() = 0;
    // Reads the configuration back from the preferences, so that the session
    // sees what was saved. Nothing means loaded.
    virtual QCoro::Task<std::optional<TunnelError>> loadBack() = 0;

    // The configuration's tunnel session, or null when its connection is not
    // a tunnel-provider session. Owned by the configuration.
    virtual TunnelSession* session() = 0;

protected:
    TunnelSettings settings_;
};

}  // namespace vesk::platform
