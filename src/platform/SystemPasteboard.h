// The desktop session's clipboard (X11 or Wayland, through Qt). Needs a
// GUI application object.
#pragma once

#include "Pasteboard.h"

#include <QObject>

namespace vesk::platform {

class SystemPasteboard final : public QObject, public Pasteboard {
    Q_OBJECT

public:
    explicit SystemPasteboard(QObject* parent = nullptr);

    qint64 changeCount() const override { return changes_; }
    std::optional<QString> text() override;

    // Puts `text` on the clipboard, as the user's own copy.
    static void copy(const QString& text);

private:
    qint64 changes_ = 0;
};

}  // namespace vesk::platform
