// Makes the gold button's look: inputs quiet, glow, enabled and pressed; reads
// reduce transparency and the text size from the environment.
#pragma once

#include "controls/GoldButtonLook.h"
#include "environment/SkyLookSource.h"

namespace quelt::design {

class GoldButtonLookSource : public quelt::design::SkyLookSource,
                             public SkyLookOf<GoldButtonLookSource, GoldButtonLook> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isQuiet MEMBER isQuiet_ NOTIFY inputsChanged)
    Q_PROPERTY(bool glow MEMBER glow_ NOTIFY inputsChanged)
    Q_PROPERTY(bool isEnabled MEMBER isEnabled_ NOTIFY inputsChanged)
    Q_PROPERTY(bool isPressed MEMBER isPressed_ NOTIFY inputsChanged)
    Q_PROPERTY(quelt::design::GoldButtonLook look READ look NOTIFY lookChanged)

public:
    explicit GoldButtonLookSource(QObject* parent = nullptr);

protected:
    void update() override;

private:
    bool isQuiet_ = false;
    bool glow_ = false;
    bool isEnabled_ = true;
    bool isPressed_ = false;
};

}  // namespace quelt::design
