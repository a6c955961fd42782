// Makes a text face's look: inputs the face, reads the text size from the
// environment.
#pragma once

#include "controls/SkyFaceKind.h"
#include "controls/SkyFaceLook.h"
#include "environment/SkyLookSource.h"

namespace quelt::design {

class SkyFaceLookSource : public quelt::design::SkyLookSource,
                          public SkyLookOf<SkyFaceLookSource, SkyFaceLook> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quelt::design::SkyFaceKind::Face face MEMBER face_ NOTIFY inputsChanged)
    Q_PROPERTY(quelt::design::SkyFaceLook look READ look NOTIFY lookChanged)

public:
    explicit SkyFaceLookSource(QObject* parent = nullptr);

protected:
    void update() override;

private:
    SkyFaceKind::Face face_ = SkyFaceKind::Face::Body;
};

}  // namespace quelt::design
