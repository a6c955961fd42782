// The self-updater as the application's owner drives it; the updater stands
// behind it in the program (LiveUpdates), tests script it.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace vesk {

class Updates {
public:
    virtual ~Updates() = default;

    // Called after a check has made a new update ready.
    std::function<void()> onReady;

    // The version of the verified update waiting to be installed.
    virtual std::optional<QString> readyVersion() const = 0;
    // The version installed last ("update.applied"), as the updater keeps it.
    virtual std::optional<QString> applied() const = 0;
    // The running version.
    virtual QString current() const = 0;
    // A check a minute from now, then every 6 hours.
    virtual void start() = 0;
    // A check now, unless one ran in the last 30 minutes.
    virtual void checkSoon() = 0;
    // One whole check: nothing, or the failure's text.
    virtual QCoro::Task<std::optional<QString>> check() = 0;
    // Installs the ready update and relaunches with "--updated" (and
    // "--connect"): true when this program is ending.
    virtual QCoro::Task<bool> apply(bool connect) = 0;
};

}  // namespace vesk
