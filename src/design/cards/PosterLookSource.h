// Makes a poster's look: inputs the title, its kind, the poster's width and
// the display's scale; reads the palette from the environment.
#pragma once

#include "cards/PosterLook.h"
#include "cards/SkyKind.h"
#include "environment/SkyLookSource.h"

namespace quelt::design {

class PosterLookSource : public quelt::design::SkyLookSource,
                         public SkyLookOf<PosterLookSource, PosterLook> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title MEMBER title_ NOTIFY inputsChanged)
    Q_PROPERTY(quelt::design::SkyTitleKind::Kind kind MEMBER kind_ NOTIFY inputsChanged)
    Q_PROPERTY(double posterWidth MEMBER posterWidth_ NOTIFY inputsChanged)
    Q_PROPERTY(double scale MEMBER scale_ NOTIFY inputsChanged)
    Q_PROPERTY(quelt::design::PosterLook look READ look NOTIFY lookChanged)

public:
    explicit PosterLookSource(QObject* parent = nullptr);

protected:
    void update() override;

private:
    QString title_ = {};
    quelt::design::SkyTitleKind::Kind kind_ = SkyTitleKind::Kind::Other;
    double posterWidth_ = 0;
    double scale_ = 1;
};

}  // namespace quelt::design
