// The design environment: values handed down the item tree. Attached to any
// item as `SkyEnvironment`; a value set on an item applies to every item inside
// it until an inner item sets it again (innermost wins), and reading where
// nothing was set gives the default. Changes reach the items inside without
// rebuilding them, and an item is told only when its value really changes.
//
//   Item {
//       SkyEnvironment.paletteScope: SkyPaletteScope.Scheme   // light or dark palette by the
//       desktop SkyEnvironment.dimmed: true Rectangle { color: SkyEnvironment.palette.paper }
//   }
//
// The module's values: palette, shadows, still, dimmed, stageWidth,
// stageState. The desktop's values (colorScheme, increasedContrast,
// reduceMotion, reduceTransparency, textSize) come from SkyPlatform and may be
// overridden for a subtree. Enumerated values are registered enumerations
// (SkyPaletteScope, SkyStateKind, SkyColorSchemeKind, SkyTextSizeKind); a
// number that is no case clears the value set on the item.
#pragma once

#include "environment/SkyPaletteScope.h"
#include "tokens/DynamicTypeSize.h"
#include "tokens/SkyColorSchemeKind.h"
#include "tokens/SkyPaletteObject.h"
#include "tokens/SkyShadowSetObject.h"
#include "tokens/SkyStageSize.h"
#include "tokens/SkyState.h"
#include "tokens/SkyStateKind.h"
#include "tokens/SkyTextSizeKind.h"
#include "tokens/SkyTheme.h"

#include <QtQml/qqml.h>
#include <QObject>
#include <QPointer>

#include <optional>

#include <QQuickItem>

namespace quelt::design {

class SkyEnvironment : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("SkyEnvironment is an attached property")
    // Named in full: Qt 6.4's type registrar writes the name as it stands,
    // and qmllint finds the attached type only by its qualified name.
    QML_ATTACHED(quelt::design::SkyEnvironment)
    Q_PROPERTY(quelt::design::SkyPaletteObject* palette READ palette WRITE setPalette RESET
                   resetPalette NOTIFY paletteChanged)
    Q_PROPERTY(quelt::design::SkyShadowSetObject* shadows READ shadows WRITE setShadows RESET
                   resetShadows NOTIFY shadowsChanged)
    Q_PROPERTY(quelt::design::SkyPaletteScope::Scope paletteScope READ paletteScope WRITE
                   setPaletteScope NOTIFY paletteScopeChanged)
    Q_PROPERTY(bool still READ still WRITE setStill RESET resetStill NOTIFY stillChanged)
    Q_PROPERTY(bool dimmed READ dimmed WRITE setDimmed RESET resetDimmed NOTIFY dimmedChanged)
    Q_PROPERTY(double stageWidth READ stageWidth WRITE setStageWidth RESET resetStageWidth NOTIFY
                   stageWidthChanged)
    Q_PROPERTY(quelt::design::SkyStateKind::State stageState READ stageStateKind WRITE
                   setStageStateKind RESET resetStageState NOTIFY stageStateChanged)
    Q_PROPERTY(quelt::design::SkyColorSchemeKind::Scheme colorScheme READ colorSchemeKind WRITE
                   setColorSchemeKind RESET resetColorScheme NOTIFY colorSchemeChanged)
    Q_PROPERTY(bool increasedContrast READ increasedContrast WRITE setIncreasedContrast RESET
                   resetIncreasedContrast NOTIFY increasedContrastChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion RESET resetReduceMotion
                   NOTIFY reduceMotionChanged)
    Q_PROPERTY(bool reduceTransparency READ reduceTransparency WRITE setReduceTransparency RESET
                   resetReduceTransparency NOTIFY reduceTransparencyChanged)
    Q_PROPERTY(quelt::design::SkyTextSizeKind::Size textSize READ textSizeKind WRITE setTextSizeKind
                   RESET resetTextSize NOTIFY textSizeChanged)
    // What lies behind the glass of this subtree (a sibling layer such as the
    // sky, never an ancestor of the glass): the material blurs it. Without
    // one, the material is a translucent fill.
    Q_PROPERTY(QQuickItem* backdrop READ backdrop WRITE setBackdrop RESET resetBackdrop NOTIFY
                   backdropChanged)
    // Derived from textSize.
    Q_PROPERTY(bool isEnlarged READ isEnlarged NOTIFY textSizeChanged)
    Q_PROPERTY(bool isAccessibilitySize READ isAccessibilitySize NOTIFY textSizeChanged)

public:
    static constexpr double defaultStageWidth = SkyStageSize::outsidePage;

    explicit SkyEnvironment(QObject* attachee);
    static SkyEnvironment* qmlAttachedProperties(QObject* object) {
        return new SkyEnvironment(object);
    }
    // The environment of an item, made on first use.
    static SkyEnvironment* of(QObject* item);

    SkyPaletteObject* palette() const { return values_.palette; }
    void setPalette(SkyPaletteObject* value);
    void resetPalette();
    SkyShadowSetObject* shadows() const { return values_.shadows; }
    void setShadows(SkyShadowSetObject* value);
    void resetShadows();
    SkyPaletteScope::Scope paletteScope() const { return local_.scope; }
    void setPaletteScope(SkyPaletteScope::Scope value);

    bool still() const { return values_.still; }
    void setStill(bool value);
    void resetStill();
    bool dimmed() const { return values_.dimmed; }
    void setDimmed(bool value);
    void resetDimmed();
    double stageWidth() const { return values_.stageWidth; }
    void setStageWidth(double value);
    void resetStageWidth();
    SkyState stageState() const { return values_.stageState; }
    SkyStateKind::State stageStateKind() const { return toTwin<SkyStateKind::State>(stageState()); }
    void setStageStateKind(SkyStateKind::State value);
    void resetStageState();

    SkyColorScheme colorScheme() const { return values_.colorScheme; }
    SkyColorSchemeKind::Scheme colorSchemeKind() const {
        return SkyColorSchemeKind::fromScheme(colorScheme());
    }
    void setColorSchemeKind(SkyColorSchemeKind::Scheme value);
    void resetColorScheme();
    bool increasedContrast() const { return values_.increasedContrast; }
    void setIncreasedContrast(bool value);
    void resetIncreasedContrast();
    bool reduceMotion() const { return values_.reduceMotion; }
    void setReduceMotion(bool value);
    void resetReduceMotion();
    bool reduceTransparency() const { return values_.reduceTransparency; }
    void setReduceTransparency(bool value);
    void resetReduceTransparency();
    DynamicTypeSize typeSize() const { return values_.textSize; }
    SkyTextSizeKind::Size textSizeKind() const { return SkyTextSizeKind::fromSize(typeSize()); }
    void setTextSizeKind(SkyTextSizeKind::Size value);
    void resetTextSize();
    QQuickItem* backdrop() const { return values_.backdrop; }
    void setBackdrop(QQuickItem* value);
    void resetBackdrop();
    bool isEnlarged() const { return quelt::design::isEnlarged(values_.textSize); }
    bool isAccessibilitySize() const {
        return quelt::design::isAccessibilitySize(values_.textSize);
    }

signals:
    void paletteChanged();
    void shadowsChanged();
    void paletteScopeChanged();
    void stillChanged();
    void dimmedChanged();
    void stageWidthChanged();
    void stageStateChanged();
    void colorSchemeChanged();
    void increasedContrastChanged();
    void reduceMotionChanged();
    void reduceTransparencyChanged();
    void textSizeChanged();
    void backdropChanged();

private:
    struct Values {
        SkyPaletteObject* palette = nullptr;
        SkyShadowSetObject* shadows = nullptr;
        bool still = false;
        bool dimmed = false;
        double stageWidth = defaultStageWidth;
        SkyState stageState = SkyState::night;
        SkyColorScheme colorScheme = SkyColorScheme::light;
        bool increasedContrast = false;
        bool reduceMotion = false;
        bool reduceTransparency = false;
        DynamicTypeSize textSize = DynamicTypeSize::large;
        QQuickItem* backdrop = nullptr;
    };
    struct Local {
        QPointer<SkyPaletteObject> palette;
        QPointer<SkyShadowSetObject> shadows;
        SkyPaletteScope::Scope scope = SkyPaletteScope::Scope::Inherit;
        std::optional<bool> still;
        std::optional<bool> dimmed;
        std::optional<double> stageWidth;
        std::optional<SkyState> stageState;
        std::optional<SkyColorScheme> colorScheme;
        std::optional<bool> increasedContrast;
        std::optional<bool> reduceMotion;
        std::optional<bool> reduceTransparency;
        std::optional<DynamicTypeSize> textSize;
        QPointer<QQuickItem> backdrop;
    };

    static Values rootValues();
    Values compute() const;
    SkyEnvironment* parentEnvironment() const;
    // Recomputes this environment and, when asked, every one inside it.
    void refresh(bool inward);
    static void refreshInside(QQuickItem* item);
    template <typename T>
    void setLocal(std::optional<T>& slot, std::optional<T> value);

    QObject* attachee_;
    Local local_;
    Values values_;
};

}  // namespace quelt::design
