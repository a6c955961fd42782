// A scripted notification centre for tests.
#pragma once

#include "NotificationCenter.h"

#include <QStringList>

#include <functional>

namespace vesk::platform {

class FakeNotificationCenter final : public NotificationCenter {
    Q_OBJECT

public:
    Authorization status = Authorization::notDetermined;
    // What the user answers when asked.
    bool grants = true;
    int asked = 0;
    int removals = 0;
    QList<NotificationRequest> added;
    QList<NotificationRequest> requests;
    // Identifiers whose add fails.
    QStringList failing;
    // Runs before each add (a test lets time pass there).
    std::function<void()> beforeAdd;

    QCoro::Task<Authorization> authorization() override { co_return status; }
    QCoro::Task<bool> requestAuthorization() override {
        ++asked;
        status = grants ? Authorization::authorized : Authorization::denied;
        co_return grants;
    }
    QCoro::Task<bool> add(NotificationRequest request) override {
        if (beforeAdd) beforeAdd();
        if (failing.contains(request.identifier)) co_return false;
        added.append(request);
        requests.removeIf(
            [&](const NotificationRequest& r) { return r.identifier == request.identifier; });
        requests.append(request);
        co_return true;
    }
    void removeAllPending() override {
        ++removals;
        requests.clear();
    }
    QList<NotificationRequest> pending() const override { return requests; }
    void click(const NotificationRequest& request) { emit activated(request); }
};

}  // namespace vesk::platform
