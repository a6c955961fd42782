// Makes the power orb's look: inputs the phase, reads dimming and reduce
// motion from the environment of the item it sits in.
#pragma once

#include "environment/SkyLookSource.h"
#include "orb/SkyOrbLook.h"
#include "orb/SkyPhase.h"

namespace quelt::design {

class SkyOrbLookSource : public quelt::design::SkyLookSource,
                         public SkyLookOf<SkyOrbLookSource, SkyOrbLook> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quelt::design::SkyPhase::Phase phase READ phase WRITE setPhase NOTIFY inputsChanged)
    Q_PROPERTY(quelt::design::SkyOrbLook look READ look NOTIFY lookChanged)

public:
    explicit SkyOrbLookSource(QObject* parent = nullptr);

    SkyPhase::Phase phase() const { return phase_; }
    void setPhase(SkyPhase::Phase phase);

    // The look for an orb in `phase`.
    static SkyOrbLook lookFor(SunSwitchPhase phase, bool dimmed, bool reduceMotion);

protected:
    void update() override;

private:
    SkyPhase::Phase phase_ = SkyPhase::Phase::Off;
};

}  // namespace quelt::design
