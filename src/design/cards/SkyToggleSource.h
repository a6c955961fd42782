// Makes a follow or reminder toggle's look from its kind, state and subject
// and the environment's reduce motion, and gives the light haptic tap on each
// change of `isOn` after the toggle is made (never on a tap by itself).
//
// `subject` is optional: unset (or reset with `undefined`) the label is
// "Следить"; set, even to "", it is "Следить: " and the subject.
#pragma once

#include "cards/SkyToggle.h"
#include "cards/SkyToggleLook.h"
#include "environment/SkyLookSource.h"

#include <optional>

namespace quelt::design {

namespace SkyToggleKind {
Q_NAMESPACE
QML_ELEMENT
enum class Kind { Bookmark, Bell };
Q_ENUM_NS(Kind)
}  // namespace SkyToggleKind

class SkyToggleSource : public quelt::design::SkyLookSource,
                        public SkyLookOf<SkyToggleSource, SkyToggleLook> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quelt::design::SkyToggleKind::Kind kind MEMBER kind_ NOTIFY inputsChanged)
    Q_PROPERTY(bool isOn READ isOn WRITE setIsOn NOTIFY inputsChanged)
    Q_PROPERTY(
        QString subject READ subject WRITE setSubject RESET resetSubject NOTIFY inputsChanged)
    Q_PROPERTY(quelt::design::SkyToggleLook look READ look NOTIFY lookChanged)

public:
    explicit SkyToggleSource(QObject* parent = nullptr);

    bool isOn() const { return isOn_; }
    void setIsOn(bool value);
    QString subject() const { return subject_.value_or(QString()); }
    void setSubject(const QString& value);
    void resetSubject();

    void componentComplete() override;

protected:
    void update() override;

private:
    SkyToggleKind::Kind kind_ = SkyToggleKind::Kind::Bookmark;
    bool isOn_ = false;
    std::optional<QString> subject_;
    bool completed_ = false;
};

}  // namespace quelt::design
