// Makes the status line's look from the environment's text size and reduce
// motion.
#pragma once

#include "controls/SkyStatusLineLook.h"
#include "environment/SkyLookSource.h"

namespace quelt::design {

class SkyStatusLineLookSource : public quelt::design::SkyLookSource {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(quelt::design::SkyStatusLineLook look READ look NOTIFY lookChanged)

public:
    explicit SkyStatusLineLookSource(QObject* parent = nullptr);
    const SkyStatusLineLook& look() const { return look_; }

signals:
    void inputsChanged();
    void lookChanged();

protected:
    void update() override;

private:
    SkyStatusLineLook look_;
};

}  // namespace quelt::design
