// Makes the status line's look from the environment's text size and reduce
// motion.
#pragma once

#include "controls/SkyStatusLineLook.h"
#include "environment/SkyLookSource.h"

namespace quelt::design {

class SkyStatusLineLookSource : public quelt::design::SkyLookSource,
                                public SkyLookOf<SkyStatusLineLookSource, SkyStatusLineLook> {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(quelt::design::SkyStatusLineLook look READ look NOTIFY lookChanged)

public:
    explicit SkyStatusLineLookSource(QObject* parent = nullptr);

protected:
    void update() override;

private:
};

}  // namespace quelt::design
