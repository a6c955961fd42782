// Makes an entrance row's look: inputs the latency; reads the text size from
// the environment (the row's colours are fixed inks).
#pragma once

#include "cards/EntrancePing.h"
#include "cards/EntranceRowLook.h"
#include "environment/SkyLookSource.h"

namespace quelt::design {

class EntranceRowLookSource : public quelt::design::SkyLookSource {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quelt::design::EntrancePing ping MEMBER ping_ NOTIFY inputsChanged)
    Q_PROPERTY(quelt::design::EntranceRowLook look READ look NOTIFY lookChanged)

public:
    explicit EntranceRowLookSource(QObject* parent = nullptr);
    const EntranceRowLook& look() const { return look_; }

signals:
    void inputsChanged();
    void lookChanged();

protected:
    void update() override;

private:
    quelt::design::EntrancePing ping_ = {};
    EntranceRowLook look_;
};

}  // namespace quelt::design
