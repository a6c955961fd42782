// The text sizes as QML sees them: `SkyEnvironment.textSize: SkyTextSizeKind.XLarge`.
// Twin of DynamicTypeSize, case for case.
#pragma once

#include "tokens/DynamicTypeSize.h"
#include "tokens/SkyEnumTwin.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace quelt::design::SkyTextSizeKind {
Q_NAMESPACE
QML_ELEMENT

enum class Size {
    XSmall,
    Small,
    Medium,
    Large,
    XLarge,
    XXLarge,
    XXXLarge,
    Accessibility1,
    Accessibility2,
    Accessibility3,
    Accessibility4,
    Accessibility5
};
Q_ENUM_NS(Size)

static_assert(static_cast<int>(Size::Accessibility5) ==
              static_cast<int>(DynamicTypeSize::accessibility5));

constexpr std::optional<DynamicTypeSize> toSize(Size size) {
    return fromTwin<DynamicTypeSize>(size);
}
// A number that is no size is the standard size.
constexpr DynamicTypeSize toSizeOrLarge(Size size) {
    return toSize(size).value_or(DynamicTypeSize::large);
}
constexpr Size fromSize(DynamicTypeSize size) {
    return toTwin<Size>(size);
}

}  // namespace quelt::design::SkyTextSizeKind
