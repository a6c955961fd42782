// Makes a status pill's look: inputs its tone and its word (a key of the
// design's texts, or a verbatim word); reads the text size from the
// environment.
//
// `verbatim` is optional: set, even to "", it is shown as it stands; unset
// (or reset with `undefined`) the looked-up `text` is shown.
#pragma once

#include "cards/StatusPill.h"
#include "cards/StatusPillLook.h"
#include "environment/SkyLookSource.h"

#include <optional>

namespace quelt::design {

class StatusPillLookSource : public quelt::design::SkyLookSource,
                             public SkyLookOf<StatusPillLookSource, StatusPillLook> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quelt::design::StatusPillTone::Tone tone MEMBER tone_ NOTIFY inputsChanged)
    Q_PROPERTY(QString text MEMBER text_ NOTIFY inputsChanged)
    Q_PROPERTY(
        QString verbatim READ verbatim WRITE setVerbatim RESET resetVerbatim NOTIFY inputsChanged)
    Q_PROPERTY(quelt::design::StatusPillLook look READ look NOTIFY lookChanged)

public:
    explicit StatusPillLookSource(QObject* parent = nullptr);

    QString verbatim() const { return verbatim_.value_or(QString()); }
    void setVerbatim(const QString& value);
    void resetVerbatim();

    static StatusPillLook make(StatusPillTone::Tone tone, const QString& text,
                               const std::optional<QString>& verbatim, DynamicTypeSize size);

protected:
    void update() override;

private:
    StatusPillTone::Tone tone_ = StatusPillTone::Tone::Muted;
    QString text_;
    std::optional<QString> verbatim_;
};

}  // namespace quelt::design
