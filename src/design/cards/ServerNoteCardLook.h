// The note card's layout for QML (`serverNoteCardLook`): the same for every note.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace quelt::design {

struct ServerNoteCardLook {
    Q_GADGET
    QML_VALUE_TYPE(serverNoteCardLook)
    Q_PROPERTY(double spacing MEMBER spacing)
    Q_PROPERTY(double horizontalPadding MEMBER horizontalPadding)
    Q_PROPERTY(double verticalPadding MEMBER verticalPadding)
    Q_PROPERTY(double cornerRadius MEMBER cornerRadius)

public:
    double spacing = 0;
    double horizontalPadding = 0;
    double verticalPadding = 0;
    double cornerRadius = 0;

    bool operator==(const ServerNoteCardLook&) const = default;
};

}  // namespace quelt::design
