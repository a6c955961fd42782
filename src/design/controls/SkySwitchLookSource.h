// Makes the drawn switch's look: inputs on or off; reads reduce motion from the
// environment.
#pragma once

#include "controls/SkySwitchLook.h"
#include "environment/SkyLookSource.h"

namespace quelt::design {

class SkySwitchLookSource : public quelt::design::SkyLookSource,
                            public SkyLookOf<SkySwitchLookSource, SkySwitchLook> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isOn MEMBER isOn_ NOTIFY inputsChanged)
    Q_PROPERTY(quelt::design::SkySwitchLook look READ look NOTIFY lookChanged)

public:
    explicit SkySwitchLookSource(QObject* parent = nullptr);

protected:
    void update() override;

private:
    bool isOn_ = false;
};

}  // namespace quelt::design
