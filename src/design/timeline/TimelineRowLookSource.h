// Makes a timeline row's look: inputs its time, whether it has a time column,
// its texts, kind, accessory and follow state; reads the text size from the
// environment.
//
// `time` is optional: unset (or reset with `undefined`) the release runs all
// day; set, even to "", it is the time shown.
#pragma once

#include "cards/SkyKind.h"
#include "environment/SkyLookSource.h"
#include "timeline/TimelineAccessory.h"
#include "timeline/TimelineRowLook.h"

#include <optional>

namespace quelt::design {

class TimelineRowLookSource : public quelt::design::SkyLookSource,
                              public SkyLookOf<TimelineRowLookSource, TimelineRowLook> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString time READ time WRITE setTime RESET resetTime NOTIFY inputsChanged)
    Q_PROPERTY(bool showsTime MEMBER showsTime_ NOTIFY inputsChanged)
    Q_PROPERTY(QString title MEMBER title_ NOTIFY inputsChanged)
    Q_PROPERTY(QString subtitle MEMBER subtitle_ NOTIFY inputsChanged)
    Q_PROPERTY(bool isFollowing MEMBER isFollowing_ NOTIFY inputsChanged)
    Q_PROPERTY(quelt::design::SkyTitleKind::Kind kind MEMBER kind_ NOTIFY inputsChanged)
    Q_PROPERTY(quelt::design::TimelineAccessory::Accessory accessory MEMBER accessory_ NOTIFY
                   inputsChanged)
    Q_PROPERTY(quelt::design::TimelineRowLook look READ look NOTIFY lookChanged)

public:
    explicit TimelineRowLookSource(QObject* parent = nullptr);

    QString time() const { return time_.value_or(QString()); }
    void setTime(const QString& value);
    void resetTime();

    // The look of a row for a text size (what `update` hands QML).
    static TimelineRowLook make(const std::optional<QString>& time, bool showsTime,
                                const QString& title, const QString& subtitle, bool isFollowing,
                                SkyKind kind, TimelineAccessory::Accessory accessory,
                                DynamicTypeSize size);

protected:
    void update() override;

private:
    std::optional<QString> time_;
    bool showsTime_ = true;
    QString title_;
    QString subtitle_;
    bool isFollowing_ = false;
    SkyTitleKind::Kind kind_ = SkyTitleKind::Kind::Other;
    TimelineAccessory::Accessory accessory_ = TimelineAccessory::Accessory::Bookmark;
};

}  // namespace quelt::design
