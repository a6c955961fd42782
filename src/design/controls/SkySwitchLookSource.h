// Makes the drawn switch's look: inputs on or off; reads reduce motion from the
// environment.
#pragma once

#include "controls/SkySwitchLook.h"
#include "environment/SkyLookSource.h"

namespace quelt::design {

class SkySwitchLookSource : public quelt::design::SkyLookSource {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isOn MEMBER isOn_ NOTIFY inputsChanged)
    Q_PROPERTY(quelt::design::SkySwitchLook look READ look NOTIFY lookChanged)

public:
    explicit SkySwitchLookSource(QObject* parent = nullptr);
    const SkySwitchLook& look() const { return look_; }

signals:
    void inputsChanged();
    void lookChanged();

protected:
    void update() override;

private:
    bool isOn_ = false;
    SkySwitchLook look_;
};

}  // namespace quelt::design
