// A process list and launcher for tests: the running paths are set by the
// test, starts are recorded and answered as the test says.
#pragma once

#include "Processes.h"

#include <QList>

#include <atomic>
#include <mutex>

namespace vesk::platform {

class ScriptedProcesses final : public Processes {
public:
    QStringList running() const override {
        std::lock_guard lock(mutex_);
        ++scans_;
        return running_;
    }
    bool start(const quelt::FoundGame::Launch& launch) override {
        std::lock_guard lock(mutex_);
        started_.append(launch);
        return startResult_;
    }

    void setRunning(QStringList paths) {
        std::lock_guard lock(mutex_);
        running_ = std::move(paths);
    }
    void setStartResult(bool ok) {
        std::lock_guard lock(mutex_);
        startResult_ = ok;
    }
    QList<quelt::FoundGame::Launch> started() const {
        std::lock_guard lock(mutex_);
        return started_;
    }
    int scans() const { return scans_; }

private:
    mutable std::mutex mutex_;
    QStringList running_;
    QList<quelt::FoundGame::Launch> started_;
    bool startResult_ = true;
    mutable std::atomic<int> scans_ = 0;
};

}  // namespace vesk::platform
