// Makes the sky sun's placement and timings: inputs whether it has risen and
// its diameter; reads reduce motion from the environment.
#pragma once

#include "environment/SkyLookSource.h"
#include "orb/SkySunLook.h"

namespace quelt::design {

class SkySunLookSource : public quelt::design::SkyLookSource,
                         public SkyLookOf<SkySunLookSource, SkySunLook> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool risen MEMBER risen_ NOTIFY inputsChanged)
    Q_PROPERTY(double diameter MEMBER diameter_ NOTIFY inputsChanged)
    Q_PROPERTY(quelt::design::SkySunLook look READ look NOTIFY lookChanged)

public:
    explicit SkySunLookSource(QObject* parent = nullptr);

protected:
    void update() override;

private:
    bool risen_ = false;
    double diameter_ = 120;
};

}  // namespace quelt::design
