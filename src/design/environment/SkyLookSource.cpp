/*
 * Gives a look source its inputs. A source starts on the desktop's values, then follow() swaps
 * that one connection for signals of an item's environment, and the protected readers pick
 * whichever of the two is current. Every path ends in update(), which the derived source supplies.
 * classBegin() and componentComplete() both go through followParent(), and a repeated follow() of
 * the same environment does nothing.
 */
#include "environment/SkyLookSource.h"

#include "environment/SkyEnvironment.h"
#include "environment/SkyPlatform.h"
#include "tokens/SkyPaletteObject.h"

namespace quelt::design {

SkyLookSource::SkyLookSource(QObject* parent) : QObject(parent) {
    // Until it follows an item, a source reads the desktop's values.
    platform_ = connect(SkyPlatform::instance(), &SkyPlatform::changed, this, [this] { update(); });
    // Connected to the source's own signal, so the disconnect in follow(), which names the
    // environment as sender, leaves it in place.
    connect(this, &SkyLookSource::inputsChanged, this, [this] { update(); });
}

void SkyLookSource::follow(QObject* item) {
    SkyEnvironment* environment = item ? SkyEnvironment::of(item) : nullptr;
    if (environment == environment_) return;
    // Drops all connections from the old environment at once; otherwise changes there would keep
    // remaking this look.
    if (environment_) disconnect(environment_, nullptr, this, nullptr);
    environment_ = environment;
    if (environment) {
        // The environment already carries the desktop's values, so keeping this connection would
        // run update() twice for one desktop change.
        disconnect(platform_);
        const auto refresh = [this] { update(); };
        connect(environment, &SkyEnvironment::reduceMotionChanged, this, refresh);
        connect(environment, &SkyEnvironment::reduceTransparencyChanged, this, refresh);
        connect(environment, &SkyEnvironment::increasedContrastChanged, this, refresh);
        connect(environment, &SkyEnvironment::dimmedChanged, this, refresh);
        connect(environment, &SkyEnvironment::textSizeChanged, this, refresh);
        connect(environment, &SkyEnvironment::colorSchemeChanged, this, refresh);
        connect(environment, &SkyEnvironment::paletteChanged, this, refresh);
    }
    // The new environment may already differ from the old one, and no signal would announce that.
    update();
}

// The QML engine sets a source's parent (the item it is declared in) before
// it begins the source, so the first look already reads the right environment.
void SkyLookSource::classBegin() {
    followParent();
}
// Matters only if the parent changed since classBegin(); otherwise follow() returns early.
void SkyLookSource::componentComplete() {
    followParent();
}

void SkyLookSource::followParent() {
    if (parent()) follow(parent());
}

bool SkyLookSource::reduceMotion() const {
    return environment_ ? environment_->reduceMotion() : SkyPlatform::instance()->reduceMotion();
}
bool SkyLookSource::reduceTransparency() const {
    return environment_ ? environment_->reduceTransparency()
                        : SkyPlatform::instance()->reduceTransparency();
}
bool SkyLookSource::increasedContrast() const {
    return environment_ ? environment_->increasedContrast()
                        : SkyPlatform::instance()->increasedContrast();
}
// The desktop has no such value, so without an environment the answer is false.
bool SkyLookSource::dimmed() const {
    return environment_ && environment_->dimmed();
}
DynamicTypeSize SkyLookSource::typeSize() const {
    return environment_ ? environment_->typeSize() : SkyPlatform::instance()->textSize();
}

SkyColorScheme SkyLookSource::colorScheme() const {
    return environment_ ? environment_->colorScheme() : SkyPlatform::instance()->colorScheme();
}
// Outside every environment: the light palette, as for an item outside every scope.
const SkyPalette& SkyLookSource::palette() const {
    // Both the environment and its palette pointer can be null; either case gives the light
    // palette.
    return environment_ && environment_->palette() ? environment_->palette()->palette()
                                                   : SkyPalette::light();
}

}  // namespace quelt::design
