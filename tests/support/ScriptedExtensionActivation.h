// Extension activation driven by the test: submissions are counted, and the
// test decides when the system asks for approval, finishes or fails.
#pragma once

#include "vpn/ExtensionActivation.h"

#include <QStringList>

namespace vesk::platform {

class ScriptedExtensionActivation final : public ExtensionActivation {
    Q_OBJECT
public:
    using ExtensionActivation::ExtensionActivation;

    void submitActivation(const QString& extensionId) override { submitted.append(extensionId); }
    void checkInstalled() override { ++checks; }

    // The installed extension is (or no longer is) another build.
    void tellUpdateDue(bool due) { emit updateDue(due); }

    void askApproval() { emit needsApproval(); }
    void showPrompt(bool open) { emit promptChanged(open); }
    void finish(int result = completed) { emit finished(result); }
    void fail(QString domain, qint64 code, QString description = {}) {
        emit failed(TunnelError{std::move(domain), code, std::move(description)});
    }

    // The extension ids of every submitted request, in order.
    QStringList submitted;
    // How often the installed extension was looked at.
    int checks = 0;
};

}  // namespace vesk::platform
