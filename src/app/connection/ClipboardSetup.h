// Offers a setup link of the service that the user has just copied, so that
// someone without a setup need not paste it. Each change of the clipboard is
// looked at once, whatever came of it; the user-defaults flag
// "setup.clipboardOff" switches the offer off (forgetting the setup sets it).
// Only the service's own setup links are offered, never anything else that
// was copied.
#pragma once

#include "Pasteboard.h"

#include "desktop/SettingsKeys.h"
#include "links/SubscriptionLink.h"

#include <QObject>
#include <QSettings>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace vesk {

class ClipboardSetup : public QObject {
    Q_OBJECT

public:
    static constexpr auto offKey = SettingsKeys::clipboardOff;

    ClipboardSetup(platform::Pasteboard& pasteboard, std::shared_ptr<QSettings> defaults,
                   QObject* parent = nullptr);

    // The setup link on the clipboard, when it changed since the last look
    // and holds exactly one such link.
    QCoro::Task<std::optional<quelt::SubscriptionLink>> take();

    // The clipboard's change count at the last look; nothing before the first.
    std::optional<qint64> seen() const { return seen_; }
    bool looking() const { return looking_; }

private:
    platform::Pasteboard& pasteboard_;
    std::shared_ptr<QSettings> defaults_;
    std::optional<qint64> seen_;
    bool looking_ = false;
};

}  // namespace vesk
