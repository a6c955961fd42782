// The watch of the proxy core while the tunnel is on: asks the core for its
// measurements 3 s after the exit check saw the exit, then every 20 s while
// the tunnel stays on, and once more on request. It tells every answer that
// names an entrance; the model decides what the answer means.
#pragma once

#include "CoreObservation.h"

#include "base/CancelToken.h"
#include "base/Clock.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class DesktopTunnel;

class CoreWatch : public QObject {
    Q_OBJECT

public:
    // `isOn`: whether the tunnel is on; the watch polls only while it is.
    CoreWatch(DesktopTunnel& tunnel, std::shared_ptr<quelt::Sleeper> sleeper,
              std::function<bool()> isOn, QObject* parent = nullptr);
    ~CoreWatch() override;

    // Begins the regular polls, ending those of a previous start.
    void start();
    void stop();
    // One poll now (while on), unless one such poll is still waiting.
    void refresh();

signals:
    void observed(const vesk::CoreObservation& observation);

private:
    QCoro::Task<void> run(quelt::CancelToken cancel);
    QCoro::Task<void> refreshOnce();

    DesktopTunnel& tunnel_;
    std::shared_ptr<quelt::Sleeper> sleeper_;
    std::function<bool()> isOn_;
    std::optional<quelt::CancelToken> watching_;
    bool refreshing_ = false;
};

}  // namespace vesk
