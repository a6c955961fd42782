// Makes a skeleton block's look: inputs its width; reads the palette, the
// colour scheme and reduce motion from the environment.
#pragma once

#include "cards/SkeletonLook.h"
#include "environment/SkyLookSource.h"

namespace quelt::design {

class SkeletonLookSource : public quelt::design::SkyLookSource,
                           public SkyLookOf<SkeletonLookSource, SkeletonLook> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double blockWidth MEMBER blockWidth_ NOTIFY inputsChanged)
    Q_PROPERTY(quelt::design::SkeletonLook look READ look NOTIFY lookChanged)

public:
    explicit SkeletonLookSource(QObject* parent = nullptr);

protected:
    void update() override;

private:
    double blockWidth_ = 0;
};

}  // namespace quelt::design
