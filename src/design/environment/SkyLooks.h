// The looks of the design's components for QML, as the singleton `SkyLooks`:
// each function returns the C++ look for the component's state as a plain
// object of numbers and colours, so QML only binds.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariantMap>

namespace quelt::design {

class SkyLooks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    Q_INVOKABLE QVariantMap glass(bool isRaised, bool reduceTransparency,
                                  bool increasedContrast) const;
    Q_INVOKABLE QVariantMap face(const QString& face, const QString& textSize) const;
    Q_INVOKABLE QVariantMap goldButton(bool isQuiet, bool glow, bool isEnabled, bool isPressed,
                                       bool reduceTransparency, const QString& textSize) const;
    Q_INVOKABLE QVariantMap iconButton(bool isEnabled, bool reduceTransparency,
                                       const QString& textSize) const;
    Q_INVOKABLE QVariantMap chip(bool isSelected, bool reduceTransparency) const;
    Q_INVOKABLE QVariantMap notice() const;
    Q_INVOKABLE QVariantMap switchLook(bool isOn, bool reduceMotion) const;
    Q_INVOKABLE QVariantMap switchRow() const;
    Q_INVOKABLE double rowPressOpacity(bool isPressed) const;
    Q_INVOKABLE QVariantMap statusLine(const QString& textSize, bool reduceMotion) const;
    Q_INVOKABLE QVariantList rollingCharacters(const QString& from, const QString& to) const;
    // The power orb, the sun and the lettering.
    Q_INVOKABLE QVariantMap orb(const QString& phase, bool dimmed, bool reduceMotion) const;
    // The orb's press style: "pressedScale" and the spring that eases to it.
    Q_INVOKABLE QVariantMap orbPress() const;
    Q_INVOKABLE bool orbHits(double x, double y, double side) const;
    Q_INVOKABLE int nextRipple(const QString& from, const QString& to, int ripple) const;
    Q_INVOKABLE bool showsRipple(int ripple, bool reduceMotion) const;
    Q_INVOKABLE QString orbLabel(const QString& face) const;
    Q_INVOKABLE QString orbValue(const QString& face, const QString& phase) const;
    // The scan light at a moment (milliseconds since 1970, as Date.now()).
    Q_INVOKABLE QVariantMap scanLight(double epochMilliseconds, bool dimmed) const;
    Q_INVOKABLE QVariantMap scanStill(bool dimmed) const;
    Q_INVOKABLE QString viewfinder(double side) const;
    Q_INVOKABLE QString busyArc(double box, double width, double sweep) const;
    Q_INVOKABLE QVariantMap ripple(bool run) const;
    Q_INVOKABLE QVariantMap skySun(bool risen, bool reduceMotion, double diameter) const;
    Q_INVOKABLE QVariantMap wordmark(double width, bool lit) const;
    Q_INVOKABLE QString letters(double width, double height) const;
    Q_INVOKABLE QString letter(int part, double width, double height) const;
    // SVG path data for outlines.
    Q_INVOKABLE QString roundedRect(double width, double height, double radius) const;
    Q_INVOKABLE QString insideBorder(double width, double height, double radius,
                                     double lineWidth) const;
    Q_INVOKABLE QString symbol(const QString& name, double size) const;
    Q_INVOKABLE double symbolStroke(double size, int weight) const;
    // The ultra-thin material's stand-in fill where nothing can be blurred.
    Q_INVOKABLE QColor materialFallback() const;
    Q_INVOKABLE QVariantMap material() const;
    // Plain texts of the design keyed by their Russian text.
    Q_INVOKABLE QString text(const QString& key) const;
};

}  // namespace quelt::design
