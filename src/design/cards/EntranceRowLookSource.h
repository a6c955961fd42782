// Makes an entrance row's look: inputs the latency; reads the text size from
// the environment (the row's colours are fixed inks).
#pragma once

#include "cards/EntrancePing.h"
#include "cards/EntranceRowLook.h"
#include "environment/SkyLookSource.h"

namespace quelt::design {

class EntranceRowLookSource : public quelt::design::SkyLookSource,
                              public SkyLookOf<EntranceRowLookSource, EntranceRowLook> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quelt::design::EntrancePing ping MEMBER ping_ NOTIFY inputsChanged)
    Q_PROPERTY(quelt::design::EntranceRowLook look READ look NOTIFY lookChanged)

public:
    explicit EntranceRowLookSource(QObject* parent = nullptr);

protected:
    void update() override;

private:
    quelt::design::EntrancePing ping_ = {};
};

}  // namespace quelt::design
