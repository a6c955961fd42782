// The scaled type helpers for QML, as the singleton `SkyType`. Text sizes and
// styles are their raw texts ("large", "accessibility1"; "body", "title2").
#pragma once

#include "tokens/SkyLines.h"
#include "tokens/SkyScaledFont.h"
#include "tokens/SkyShrink.h"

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
    static DynamicTypeSize typeSize(const QString& text) {
        return fromRawValue<DynamicTypeSize>(text).value_or(DynamicTypeSize::large);
    }
    static SkyTextStyle textStyle(const QString& text) {
        return fromRawValue<SkyTextStyle>(text).value_or(SkyTextStyle::body);
    }

    // A base size scaled with the text size in the proportion of `style`.
    Q_INVOKABLE double scaled(double base, const QString& style, const QString& size) const {
        return SkyScaledFont{base, 400, SkyScaledFont::Design::standard, textStyle(style), false}
            .scaledSize(typeSize(size));
    }
    // The same with the text size capped (an icon stops growing there).
    Q_INVOKABLE double scaledCapped(double base, const QString& style, const QString& size,
                                    const QString& cap) const {
        return scaled(base, style, rawValue(std::min(typeSize(size), typeSize(cap))));
    }
    // A text style's own size at a text size.
    Q_INVOKABLE double styleSize(const QString& style, const QString& size) const {
        return SkyTextStyles::size(textStyle(style), typeSize(size));
    }
    // Text.maximumLineCount for a limit: lifted (a very large count) when enlarged.
    Q_INVOKABLE int maximumLineCount(int limit, const QString& size) const {
        return SkyLines{limit}.lineLimit(typeSize(size)).value_or(std::numeric_limits<int>::max());
    }
    Q_INVOKABLE double minimumScale(double factor, const QString& size) const {
        return SkyShrink{factor}.minimumScale(typeSize(size));
    }
    Q_INVOKABLE bool isEnlarged(const QString& size) const {
        return quelt::design::isEnlarged(typeSize(size));
    }
    Q_INVOKABLE bool isAccessibilitySize(const QString& size) const {
        return quelt::design::isAccessibilitySize(typeSize(size));
    }
    int wordLineLimit() const { return SkyShrink::wordLineLimit; }
    double wordMinimumScale() const { return SkyShrink::wordMinimumScale; }
};

}  // namespace quelt::design
