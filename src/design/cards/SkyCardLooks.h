// The cards' looks that are plain functions of their arguments, as the
// singleton `SkyCardLooks`: the two button styles, the note split and
// the entrance row's spoken text.
#pragma once

#include "cards/EntrancePing.h"
#include "cards/ServerNoteCardLook.h"
#include "cards/SkyButtonStyleLook.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace quelt::design {

class SkyCardLooks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(quelt::design::ServerNoteCardLook noteCard READ noteCard CONSTANT)
    Q_PROPERTY(double paperCardRadius READ paperCardRadius CONSTANT)

public:
    static ServerNoteCardLook noteCard();
    static double paperCardRadius();

    Q_INVOKABLE quelt::design::SkyButtonStyleLook sunButton(bool isPressed, bool isEnabled) const;
    Q_INVOKABLE quelt::design::SkyButtonStyleLook softButton(bool isPressed, bool isEnabled) const;
    // A note's headline and text (its parts, for the note card).
    Q_INVOKABLE QString noteHeadline(const QString& note) const;
    Q_INVOKABLE QString noteText(const QString& note) const;
    // What assistive technology reads for an entrance row.
    Q_INVOKABLE QString entranceSpoken(const QString& title, const QString& subtitle,
                                       const quelt::design::EntrancePing& ping) const;
};

}  // namespace quelt::design
