// The scaled type helpers for QML, as the singleton `SkyType`. Text sizes and
// styles are registered enumerations (SkyTextSizeKind, SkyTextStyleKind); a
// style may also be named by its raw text ("body", "title2").
#pragma once

#include "tokens/SkyLines.h"
#include "tokens/SkyScaledFont.h"
#include "tokens/SkyShrink.h"
#include "tokens/SkyTextSizeKind.h"
#include "tokens/SkyTextStyleKind.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace quelt::design {

class SkyType : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int wordLineLimit READ wordLineLimit CONSTANT)
    Q_PROPERTY(double wordMinimumScale READ wordMinimumScale CONSTANT)

public:
    using Size = quelt::design::SkyTextSizeKind::Size;
    using Style = quelt::design::SkyTextStyleKind::Style;

    static DynamicTypeSize typeSize(Size size) { return SkyTextSizeKind::toSizeOrLarge(size); }
    static SkyTextStyle textStyle(Style style) { return SkyTextStyleKind::toStyle(style); }
    static SkyTextStyle textStyle(const QString& text) {
        return fromRawValue<SkyTextStyle>(text).value_or(SkyTextStyle::body);
    }
    // A base size scaled with the text size in the proportion of `style`.
    Q_INVOKABLE double scaled(double base, quelt::design::SkyTextStyleKind::Style style,
                              quelt::design::SkyTextSizeKind::Size size) const {
        return SkyScaledFont{base, 400, SkyScaledFont::Design::standard, textStyle(style), false}
            .scaledSize(typeSize(size));
    }
    // The same with the text size capped (an icon stops growing there).
    Q_INVOKABLE double scaledCapped(double base, quelt::design::SkyTextStyleKind::Style style,
                                    quelt::design::SkyTextSizeKind::Size size,
                                    quelt::design::SkyTextSizeKind::Size cap) const {
        return scaled(base, style,
                      SkyTextSizeKind::fromSize(std::min(typeSize(size), typeSize(cap))));
    }
    // A text style's own size at a text size.
    Q_INVOKABLE double styleSize(quelt::design::SkyTextStyleKind::Style style,
                                 quelt::design::SkyTextSizeKind::Size size) const {
        return SkyTextStyles::size(textStyle(style), typeSize(size));
    }
    // The same for a style named by its raw text.
    Q_INVOKABLE double styleSize(const QString& style,
                                 quelt::design::SkyTextSizeKind::Size size) const {
        return SkyTextStyles::size(textStyle(style), typeSize(size));
    }
    // Text.maximumLineCount for a limit: lifted (a very large count) when enlarged.
    Q_INVOKABLE int maximumLineCount(int limit, quelt::design::SkyTextSizeKind::Size size) const {
        return SkyLines{limit}.lineLimit(typeSize(size)).value_or(std::numeric_limits<int>::max());
    }
    Q_INVOKABLE double minimumScale(double factor,
                                    quelt::design::SkyTextSizeKind::Size size) const {
        return SkyShrink{factor}.minimumScale(typeSize(size));
    }
    Q_INVOKABLE bool isEnlarged(quelt::design::SkyTextSizeKind::Size size) const {
        return quelt::design::isEnlarged(typeSize(size));
    }
    Q_INVOKABLE bool isAccessibilitySize(quelt::design::SkyTextSizeKind::Size size) const {
        return quelt::design::isAccessibilitySize(typeSize(size));
    }
    int wordLineLimit() const { return SkyShrink::wordLineLimit; }
    double wordMinimumScale() const { return SkyShrink::wordMinimumScale; }
};

}  // namespace quelt::design
