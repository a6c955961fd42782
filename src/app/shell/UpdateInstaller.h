// When a ready update is installed, and what the user is told of updates:
// silently when nobody would notice (the application timer asks every
// minute, and a newly ready update at once), before a connect that would
// otherwise run the old version, or when the user asks for a check. It
// drives the self-updater the owner made and never installs twice at once.
#pragma once

#include "UpdatePolicy.h"
#include "Updates.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class AppConnection;

namespace platform {
class IdleTime;
class NotificationCenter;
}  // namespace platform

class UpdateInstaller : public QObject {
    Q_OBJECT
public:
    struct Parts {
        platform::IdleTime* idle = nullptr;
        platform::NotificationCenter* notifications = nullptr;
        // Shows an application-modal alert; `done` gets the pressed button's
        // index (0 for the one default button).
        std::function<void(const UpdatePolicy::Alert&, std::function<void(int)>)> alert;
        // The product's download page (shown when an update did not install).
        QString downloadPage;
        // What the user has open and running now.
        std::function<UpdatePolicy::Scene()> scene;
    };

    // Starts `updater`'s checks and asks `connection` to let an update go
    // first on every connect.
    UpdateInstaller(std::unique_ptr<Updates> updater, AppConnection& connection, Parts parts,
                    QObject* parent = nullptr);
    ~UpdateInstaller() override;

    Updates* updater() const { return updater_.get(); }
    // An update is being installed: connects and timer firings wait for it.
    bool applying() const { return applying_; }

    bool canAutoApply() const;
    // Installs the ready update when the scene allows it unasked.
    void maybeUpdate();
    // Asked at the start of every connect: true when an update takes over.
    bool updateFirst();
    // A check the user asked for: tells what it found and offers to install.
    QCoro::Task<void> checkUpdates();
    // The first launch of a new version says so, when notices are allowed.
    QCoro::Task<void> tellUpdated(QString version);

private:
    QCoro::Task<void> maybeUpdateTask();
    QCoro::Task<void> updateFirstTask();
    QCoro::Task<void> applyAsked();

    std::unique_ptr<Updates> updater_;
    AppConnection& connection_;
    Parts parts_;
    bool applying_ = false;
    // The installation before a connect installed nothing: that connect goes on.
    bool connectAfterUpdate_ = false;
};

}  // namespace vesk
