// The desktop's own settings that the design views follow: colour scheme,
// increased contrast, reduce motion, reduce transparency and text size. The
// application fills them (from the desktop's settings portal and its own
// options); the variables QUELT_SKY_COLOR_SCHEME ("light"/"dark"),
// QUELT_SKY_INCREASED_CONTRAST, QUELT_SKY_REDUCE_MOTION,
// QUELT_SKY_REDUCE_TRANSPARENCY ("1") and QUELT_SKY_TEXT_SIZE (a text size
// such as "xLarge") set them at start for tests and screenshots.
#pragma once

#include "tokens/DynamicTypeSize.h"
#include "tokens/SkyColorSchemeKind.h"
#include "tokens/SkyTextSizeKind.h"
#include "tokens/SkyTheme.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

class QQmlEngine;
class QJSEngine;

namespace quelt::design {

class SkyPlatform : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(quelt::design::SkyColorSchemeKind::Scheme colorScheme READ colorSchemeKind WRITE
                   setColorSchemeKind NOTIFY changed)
    Q_PROPERTY(
        bool increasedContrast READ increasedContrast WRITE setIncreasedContrast NOTIFY changed)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY changed)
    Q_PROPERTY(
        bool reduceTransparency READ reduceTransparency WRITE setReduceTransparency NOTIFY changed)
    Q_PROPERTY(quelt::design::SkyTextSizeKind::Size textSize READ textSizeKind WRITE setTextSizeKind
                   NOTIFY changed)

public:
    // The one instance, shared by C++ and every QML engine.
    static SkyPlatform* instance();
    static SkyPlatform* create(QQmlEngine*, QJSEngine*);

    SkyColorScheme colorScheme() const { return colorScheme_; }
    void setColorScheme(SkyColorScheme value);
    bool increasedContrast() const { return increasedContrast_; }
    void setIncreasedContrast(bool value);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool value);
    bool reduceTransparency() const { return reduceTransparency_; }
    void setReduceTransparency(bool value);
    DynamicTypeSize textSize() const { return textSize_; }
    void setTextSize(DynamicTypeSize value);

    SkyColorSchemeKind::Scheme colorSchemeKind() const {
        return SkyColorSchemeKind::fromScheme(colorScheme_);
    }
    void setColorSchemeKind(SkyColorSchemeKind::Scheme value) {
        setColorScheme(SkyColorSchemeKind::toScheme(value).value_or(SkyColorScheme::light));
    }
    SkyTextSizeKind::Size textSizeKind() const { return SkyTextSizeKind::fromSize(textSize_); }
    void setTextSizeKind(SkyTextSizeKind::Size value) {
        setTextSize(SkyTextSizeKind::toSizeOrLarge(value));
    }
    // By raw text, as the variables give them (tests and screenshots).
    void setColorSchemeText(const QString& text);
    void setTextSizeText(const QString& text);

    // Back to the values the process started with (tests).
    void reset();

signals:
    void changed();

private:
    SkyPlatform();
    void readEnvironment();

    SkyColorScheme colorScheme_ = SkyColorScheme::light;
    bool increasedContrast_ = false;
    bool reduceMotion_ = false;
    bool reduceTransparency_ = false;
    DynamicTypeSize textSize_ = DynamicTypeSize::large;
};

}  // namespace quelt::design
