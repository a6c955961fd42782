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
    std::expected<Launcher, LaunchFailure> start(const quelt::FoundGame::Launch& launch,
                                                 Verdict verdict) override {
        Launcher launcher = Launcher::handsOver;
        Verdict now;
        {
            std::lock_guard lock(mutex_);
            started_.append(launch);
            if (!startResult_)
                return std::unexpected(
                    LaunchFailure{LaunchFailure::Kind::missing, QStringLiteral("game"), 0});
            launcher = launcher_;
            if (holdVerdicts_)
                pending_.append(std::move(verdict));
            else
                now = std::move(verdict);
        }
        if (now) now(verdict_);
        return launcher;
    }

    void setRunning(QStringList paths) {
        std::lock_guard lock(mutex_);
        running_ = std::move(paths);
    }
    // false: a start fails at once (its program is missing).
    void setStartResult(bool ok) {
        std::lock_guard lock(mutex_);
        startResult_ = ok;
    }
    // What runs for a start made: by default a launcher that hands the
    // game over, as a found game's URL goes to the desktop's opener.
    void setLauncher(Launcher launcher) {
        std::lock_guard lock(mutex_);
        launcher_ = launcher;
    }
    // How a start made ends (nothing: it went well).
    void setVerdict(std::optional<LaunchFailure> failure) {
        std::lock_guard lock(mutex_);
        verdict_ = std::move(failure);
    }
    // Starts made are answered only by answer(), as a launcher that takes
    // its time.
    void holdVerdicts(bool hold) {
        std::lock_guard lock(mutex_);
        holdVerdicts_ = hold;
    }
    // Answers the oldest start still waiting; false when none waits.
    bool answer(std::optional<LaunchFailure> failure) {
        Verdict verdict;
        {
            std::lock_guard lock(mutex_);
            if (pending_.isEmpty()) return false;
            verdict = pending_.takeFirst();
        }
        verdict(std::move(failure));
        return true;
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
    std::optional<LaunchFailure> verdict_;
    Launcher launcher_ = Launcher::handsOver;
    bool holdVerdicts_ = false;
    QList<Verdict> pending_;
    mutable std::atomic<int> scans_ = 0;
};

}  // namespace vesk::platform
