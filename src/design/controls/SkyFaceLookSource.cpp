/*
 * Turns the chosen face and the environment's text size into one published look; the constructor
 * runs update() once, before any input has changed.
 */
#include "controls/SkyFaceLookSource.h"

namespace quelt::design {

SkyFaceLookSource::SkyFaceLookSource(QObject* parent) : SkyLookSource(parent) {
    update();
}

void SkyFaceLookSource::update() {
    const SkyFaces::Look face = SkyFaces::applied(SkyFaceKind::toFace(face_), typeSize());
    SkyFaceLook next;
    next.font = SkyFaces::qFont(face);
    next.size = face.size;
    next.tabularDigits = face.tabularDigits;
    next.tracking = face.tracking;
    next.uppercase = face.uppercase;
    publish(std::move(next));
}

}  // namespace quelt::design
