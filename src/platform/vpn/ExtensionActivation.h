// Activation of the tunnel extension: the application asks the system to
// install and enable the extension that runs its tunnel; the system may first
// need the user's approval. An installed version that is not the
// application's own copy is replaced by it, with the user's approval.
//
// There is no timeout and no withdrawal: once submitted, a request ends only
// by one of the signals finished() or failed(), which may come long after the
// application stopped waiting. Signals are emitted on the GUI thread.
#pragma once

#include "TunnelError.h"

#include <QObject>
#include <QString>

namespace vesk::platform {

class ExtensionActivation : public QObject {
    Q_OBJECT
public:
    // The results of finished().
    enum Result : int {
        completed = 0,
        willCompleteAfterReboot = 1,
    };

    using QObject::QObject;
    ~ExtensionActivation() override = default;

    // Submits an activation request for the extension with this bundle
    // identifier; the outcome arrives through the signals.
    virtual void submitActivation(const QString& extensionId) = 0;
    // Asks, installing nothing, whether the installed extension is another
    // build than the application's copy; the answer comes as updateDue().
    // An activation whose system replaces the extension by itself never
    // tells.
    virtual void checkInstalled() {}

signals:
    // The user must approve the extension in the system settings; the request
    // goes on.
    void needsApproval();
    // The request ended with a result (completed, or another value such as
    // willCompleteAfterReboot).
    void finished(int result);
    // The request failed.
    void failed(vesk::platform::TunnelError error);
    // The approval prompt opened or closed; an activation whose prompt is
    // the system's own never tells.
    void promptChanged(bool open);
    // The approved installation is in place and its service is starting:
    // nothing is to be approved meanwhile. An activation that has no such
    // step never tells.
    void startingChanged(bool starting);
    // The installed extension is (or no longer is) another build than the
    // application's copy: an approval replaces it. Told before the approval
    // is asked for, so that the request can say so.
    void updateDue(bool due);
    // The installed service took the request's question but has not
    // answered for a while (a busy machine): the request goes on and waits
    // for it. False once it answered. An activation whose system answers at
    // once never tells.
    void slowChanged(bool slow);
};

}  // namespace vesk::platform
