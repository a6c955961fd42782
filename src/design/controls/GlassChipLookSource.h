// Makes the chip's look: inputs selected; reads reduce transparency and the
// text size (its label follows the subheadline style) from the environment.
#pragma once

#include "controls/GlassChipLook.h"
#include "environment/SkyLookSource.h"

namespace quelt::design {

class GlassChipLookSource : public quelt::design::SkyLookSource,
                            public SkyLookOf<GlassChipLookSource, GlassChipLook> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isSelected MEMBER isSelected_ NOTIFY inputsChanged)
    Q_PROPERTY(quelt::design::GlassChipLook look READ look NOTIFY lookChanged)

public:
    explicit GlassChipLookSource(QObject* parent = nullptr);

protected:
    void update() override;

private:
    bool isSelected_ = false;
};

}  // namespace quelt::design
