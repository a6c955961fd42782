// The road that last answered, kept across launches under one user-defaults
// key so the next request starts on it. Shared by every race and every
// in-turn send of the process.
#pragma once

#include "service/Road.h"

#include <QSettings>
#include <QString>

#include <memory>
#include <mutex>

namespace quelt {

class RoadMemory {
public:
    // Without a store the memory lives only as long as the process. Starts on
    // `direct` only when the store holds exactly the text "direct".
    RoadMemory(std::shared_ptr<QSettings> defaults, QString key);

    // The process-wide memory on the application's user-defaults store, key
    // "vesk.road".
    static std::shared_ptr<RoadMemory> standard();

    Road road() const;
    // Stores the road only when it differs from the current one.
    void remember(Road road);

private:
    mutable std::mutex lock_;  // guards current_, never held across the store write
    std::mutex storeLock_;     // QSettings is not safe to share between threads
    std::shared_ptr<QSettings> defaults_;
    QString key_;
    Road current_ = Road::main;
};

}  // namespace quelt
