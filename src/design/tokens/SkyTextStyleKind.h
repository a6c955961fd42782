// The text styles as QML sees them: `SkyType.styleSize(SkyTextStyleKind.Callout, size)`.
// Twin of SkyTextStyle, case for case.
#pragma once

#include "tokens/SkyEnumTwin.h"
#include "tokens/SkyTextStyle.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace quelt::design::SkyTextStyleKind {
Q_NAMESPACE
QML_ELEMENT

enum class Style {
    LargeTitle,
    Title,
    Title2,
    Title3,
    Headline,
    Body,
    Callout,
    Subheadline,
    Footnote,
    Caption,
    Caption2
};
Q_ENUM_NS(Style)

static_assert(static_cast<int>(Style::Caption2) == static_cast<int>(SkyTextStyle::caption2));

// A number that is no style is the body style.
constexpr SkyTextStyle toStyle(Style style) {
    return fromTwin<SkyTextStyle>(style).value_or(SkyTextStyle::body);
}

}  // namespace quelt::design::SkyTextStyleKind
