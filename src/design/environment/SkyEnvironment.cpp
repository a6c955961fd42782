/*
 * Passes design settings down the tree of visual items, each level able to override some of them.
 * An environment keeps its own overrides in local_ and the resolved result in values_, which
 * starts from the nearest ancestor's values_ or, at the top, from the platform. A setter changes
 * local_ and calls refresh(), which recomputes, signals what differs and walks inward. Ancestors
 * must be refreshed before their descendants, because compute() copies the parent's stored result
 * and does not recompute it.
 */
#include "environment/SkyEnvironment.h"

#include "environment/SkyPlatform.h"
#include "tokens/SkyPaletteObject.h"
#include "tokens/SkyShadowSetObject.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace quelt::design {

// An attachee that is no QQuickItem has no ancestors to inherit from, so it works from the
// platform values and its own overrides.
SkyEnvironment::SkyEnvironment(QObject* attachee) : QObject(attachee), attachee_(attachee) {
    if (auto* item = qobject_cast<QQuickItem*>(attachee)) {
        // A new parent can mean a different nearest environment, so everything inherited is
        // resolved again.
        connect(item, &QQuickItem::parentChanged, this, [this] { refresh(true); });
        connect(item, &QQuickItem::windowChanged, this, [this] { refresh(true); });
    }
    // A platform change is taken from the top of each tree down: an inner
    // environment recomputes only after its ancestors have, whatever order
    // they were made in (made first, it would hear the change first and read
    // its ancestors' values of before the change).
    connect(SkyPlatform::instance(), &SkyPlatform::changed, this, [this] {
        // Only a topmost environment reacts; the ones inside it are reached by its inward walk.
        if (!parentEnvironment()) refresh(true);
    });
    // Assigned without signals, as there is no earlier state to compare with.
    values_ = compute();
}

// The true asks for creation, so the result belongs to the item itself and not to an ancestor.
SkyEnvironment* SkyEnvironment::of(QObject* item) {
    return qobject_cast<SkyEnvironment*>(qmlAttachedPropertiesObject<SkyEnvironment>(item, true));
}

// The starting palette and shadows are the light ones even when the platform is dark; they follow
// the scheme only where a scope of Scheme is set. Fields not assigned here keep their defaults
// from Values.
SkyEnvironment::Values SkyEnvironment::rootValues() {
    const SkyPlatform* platform = SkyPlatform::instance();
    Values values;
    values.palette = SkyPaletteObject::forLight();
    values.shadows = SkyShadowSetObject::light();
    values.colorScheme = platform->colorScheme();
    values.increasedContrast = platform->increasedContrast();
    values.reduceMotion = platform->reduceMotion();
    values.reduceTransparency = platform->reduceTransparency();
    values.textSize = platform->textSize();
    return values;
}

// Follows parentItem(), the visual parent, not the QObject parent. The search begins above the
// item, so an environment never finds itself.
SkyEnvironment* SkyEnvironment::parentEnvironment() const {
    auto* item = qobject_cast<QQuickItem*>(attachee_);
    if (!item) return nullptr;
    // The false in the lookup keeps the search from creating an environment on each item it
    // passes.
    for (QQuickItem* up = item->parentItem(); up; up = up->parentItem())
        if (auto* found = qobject_cast<SkyEnvironment*>(
                qmlAttachedPropertiesObject<SkyEnvironment>(up, false)))
            return found;
    return nullptr;
}

// Later steps win: inherited values, then the plain overrides, then the scope, then an explicit
// palette or shadow set.
SkyEnvironment::Values SkyEnvironment::compute() const {
    const SkyEnvironment* parent = parentEnvironment();
    Values values = parent ? parent->values_ : rootValues();
    // The desktop's values first: the palette scope reads the scheme of its own level.
    if (local_.colorScheme) values.colorScheme = *local_.colorScheme;
    if (local_.increasedContrast) values.increasedContrast = *local_.increasedContrast;
    if (local_.reduceMotion) values.reduceMotion = *local_.reduceMotion;
    if (local_.reduceTransparency) values.reduceTransparency = *local_.reduceTransparency;
    if (local_.textSize) values.textSize = *local_.textSize;
    // Runs after the scheme override, so a level that sets both dark and Scheme gets the dark
    // palette even inside a light parent.
    switch (local_.scope) {
        case SkyPaletteScope::Scope::Scheme:
            values.palette = values.colorScheme == SkyColorScheme::dark
                                 ? SkyPaletteObject::forDark()
                                 : SkyPaletteObject::forLight();
            values.shadows = SkyShadowSetObject::of(skyTheme(values.colorScheme));
            break;
        case SkyPaletteScope::Scope::Note:
            // Note ignores the color scheme: its palette comes with the light shadows in dark mode
            // too.
            values.palette = SkyPaletteObject::forNote();
            values.shadows = SkyShadowSetObject::light();
            break;
        case SkyPaletteScope::Scope::Inherit:
            break;
    }
    // For pointers null means not set, so a level can replace an inherited palette, shadow set or
    // backdrop but cannot clear it.
    if (local_.palette) values.palette = local_.palette;
    if (local_.shadows) values.shadows = local_.shadows;
    if (local_.still) values.still = *local_.still;
    if (local_.dimmed) values.dimmed = *local_.dimmed;
    if (local_.stageWidth) values.stageWidth = *local_.stageWidth;
    if (local_.stageState) values.stageState = *local_.stageState;
    if (local_.backdrop) values.backdrop = local_.backdrop;
    return values;
}

// The new values are stored before the first signal, so a handler that reads this environment sees
// all of them at once.
void SkyEnvironment::refresh(bool inward) {
    const Values old = values_;
    values_ = compute();
    if (old.palette != values_.palette) emit paletteChanged();
    if (old.shadows != values_.shadows) emit shadowsChanged();
    if (old.still != values_.still) emit stillChanged();
    if (old.dimmed != values_.dimmed) emit dimmedChanged();
    if (old.stageWidth != values_.stageWidth) emit stageWidthChanged();
    if (old.stageState != values_.stageState) emit stageStateChanged();
    if (old.colorScheme != values_.colorScheme) emit colorSchemeChanged();
    if (old.increasedContrast != values_.increasedContrast) emit increasedContrastChanged();
    if (old.reduceMotion != values_.reduceMotion) emit reduceMotionChanged();
    if (old.reduceTransparency != values_.reduceTransparency) emit reduceTransparencyChanged();
    if (old.textSize != values_.textSize) emit textSizeChanged();
    if (old.backdrop != values_.backdrop) emit backdropChanged();
    // The walk does not depend on whether anything changed here.
    if (inward)
        if (auto* item = qobject_cast<QQuickItem*>(attachee_)) refreshInside(item);
}

// Goes through items without an environment and stops at the first one on each branch, whose own
// refresh continues from there. That way a parent's values are in place before its descendants
// read them.
void SkyEnvironment::refreshInside(QQuickItem* item) {
    for (QQuickItem* child : item->childItems()) {
        if (auto* inner = qobject_cast<SkyEnvironment*>(
                qmlAttachedPropertiesObject<SkyEnvironment>(child, false)))
            inner->refresh(true);
        else
            refreshInside(child);
    }
}

// Unset and false are different states: setting false on an empty slot is stored and shields this
// level from an ancestor's true.
template <typename T>
void SkyEnvironment::setLocal(std::optional<T>& slot, std::optional<T> value) {
    if (slot == value) return;
    slot = value;
    refresh(true);
}

// Null removes the override, after which the scope or the inherited palette applies again.
void SkyEnvironment::setPalette(SkyPaletteObject* value) {
    if (local_.palette == value) return;
    local_.palette = value;
    refresh(true);
}
void SkyEnvironment::resetPalette() {
    setPalette(nullptr);
}
void SkyEnvironment::setShadows(SkyShadowSetObject* value) {
    if (local_.shadows == value) return;
    local_.shadows = value;
    refresh(true);
}
void SkyEnvironment::resetShadows() {
    setShadows(nullptr);
}

void SkyEnvironment::setPaletteScope(SkyPaletteScope::Scope value) {
    // A number that is no scope inherits.
    const auto scope =
        value == SkyPaletteScope::Scope::Scheme || value == SkyPaletteScope::Scope::Note
            ? value
            : SkyPaletteScope::Scope::Inherit;
    // Compares the cleaned value, so an unknown number on a level that already inherits changes
    // nothing.
    if (scope == local_.scope) return;
    local_.scope = scope;
    // Signaled here because the scope is not among the resolved values that refresh() compares.
    emit paletteScopeChanged();
    refresh(true);
}

void SkyEnvironment::setStill(bool value) {
    setLocal(local_.still, std::optional(value));
}
void SkyEnvironment::resetStill() {
    // The type is spelled out because it cannot be deduced from nullopt.
    setLocal<bool>(local_.still, std::nullopt);
}
void SkyEnvironment::setDimmed(bool value) {
    setLocal(local_.dimmed, std::optional(value));
}
void SkyEnvironment::resetDimmed() {
    setLocal<bool>(local_.dimmed, std::nullopt);
}
void SkyEnvironment::setStageWidth(double value) {
    setLocal(local_.stageWidth, std::optional(value));
}
void SkyEnvironment::resetStageWidth() {
    setLocal<double>(local_.stageWidth, std::nullopt);
}
// The converted value is an optional; an empty one would clear the override just as a reset does.
void SkyEnvironment::setStageStateKind(SkyStateKind::State value) {
    setLocal(local_.stageState, fromTwin<SkyState>(value));
}
void SkyEnvironment::resetStageState() {
    setLocal<SkyState>(local_.stageState, std::nullopt);
}
void SkyEnvironment::setColorSchemeKind(SkyColorSchemeKind::Scheme value) {
    setLocal(local_.colorScheme, SkyColorSchemeKind::toScheme(value));
}
void SkyEnvironment::resetColorScheme() {
    setLocal<SkyColorScheme>(local_.colorScheme, std::nullopt);
}
void SkyEnvironment::setIncreasedContrast(bool value) {
    setLocal(local_.increasedContrast, std::optional(value));
}
void SkyEnvironment::resetIncreasedContrast() {
    setLocal<bool>(local_.increasedContrast, std::nullopt);
}
void SkyEnvironment::setReduceMotion(bool value) {
    setLocal(local_.reduceMotion, std::optional(value));
}
void SkyEnvironment::resetReduceMotion() {
    setLocal<bool>(local_.reduceMotion, std::nullopt);
}
void SkyEnvironment::setReduceTransparency(bool value) {
    setLocal(local_.reduceTransparency, std::optional(value));
}
void SkyEnvironment::resetReduceTransparency() {
    setLocal<bool>(local_.reduceTransparency, std::nullopt);
}
void SkyEnvironment::setTextSizeKind(SkyTextSizeKind::Size value) {
    setLocal(local_.textSize, SkyTextSizeKind::toSize(value));
}
void SkyEnvironment::setBackdrop(QQuickItem* value) {
    if (local_.backdrop == value) return;
    // Drops the old backdrop's destroyed connection, so its later end no longer triggers a refresh
    // here. The null slot matches the lambda, which could not be named.
    if (local_.backdrop) disconnect(local_.backdrop, &QObject::destroyed, this, nullptr);
    local_.backdrop = value;
    // A backdrop that goes away leaves the plain fill behind.
    if (value) connect(value, &QObject::destroyed, this, [this] { refresh(true); });
    // Inner environments that inherit the backdrop pick up the new one through the inward walk.
    refresh(true);
}
void SkyEnvironment::resetBackdrop() {
    setBackdrop(nullptr);
}
void SkyEnvironment::resetTextSize() {
    setLocal<DynamicTypeSize>(local_.textSize, std::nullopt);
}

}  // namespace quelt::design
