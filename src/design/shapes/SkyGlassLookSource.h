// Makes the glass surface's look: inputs whether it is raised, reads reduce
// transparency and increased contrast from the environment.
#pragma once

#include "environment/SkyLookSource.h"
#include "shapes/SkyGlassLook.h"

namespace quelt::design {

class SkyGlassLookSource : public quelt::design::SkyLookSource,
                           public SkyLookOf<SkyGlassLookSource, SkyGlassLook> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isRaised MEMBER isRaised_ NOTIFY inputsChanged)
    Q_PROPERTY(quelt::design::SkyGlassLook look READ look NOTIFY lookChanged)

public:
    explicit SkyGlassLookSource(QObject* parent = nullptr);

protected:
    void update() override;

private:
    bool isRaised_ = false;
};

}  // namespace quelt::design
