// Makes the round glass icon button's look: inputs enabled; reads reduce
// transparency and the text size from the environment.
#pragma once

#include "controls/GlassIconButtonLook.h"
#include "environment/SkyLookSource.h"

namespace quelt::design {

class GlassIconButtonLookSource : public quelt::design::SkyLookSource,
                                  public SkyLookOf<GlassIconButtonLookSource, GlassIconButtonLook> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isEnabled MEMBER isEnabled_ NOTIFY inputsChanged)
    Q_PROPERTY(quelt::design::GlassIconButtonLook look READ look NOTIFY lookChanged)

public:
    explicit GlassIconButtonLookSource(QObject* parent = nullptr);

protected:
    void update() override;

private:
    bool isEnabled_ = true;
};

}  // namespace quelt::design
