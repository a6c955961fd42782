// The system's tunnel preferences as the application sees them: the tunnel
// configurations kept for it, a way to make a new one, and one signal for any
// change of any tunnel's status.
//
// Together with TunnelConfiguration, TunnelSession and ExtensionActivation
// this is the whole of what the application asks of the system's tunnel
// machinery. Everything runs on the GUI thread; signals are emitted there.
#pragma once

#include "TunnelConfiguration.h"
#include "TunnelError.h"

#include <QList>
#include <QObject>

#include <QCoro/QCoroTask>

#include <expected>
#include <memory>

namespace vesk::platform {

class TunnelPreferences : public QObject {
    Q_OBJECT
public:
    using Configurations = QList<std::shared_ptr<TunnelConfiguration>>;

    using QObject::QObject;
    ~TunnelPreferences() override = default;

    // Every tunnel configuration the system keeps for this application, in
    // the system's order.
    virtual QCoro::Task<std::expected<Configurations, TunnelError>> loadAll() = 0;
    // A new configuration with default settings; it reaches the preferences
    // only when saved.
    virtual std::shared_ptr<TunnelConfiguration> makeNew() = 0;

signals:
    // The status of some tunnel session may have changed (sent for any
    // session; readers read their own status again).
    void statusChanged();
};

}  // namespace vesk::platform
