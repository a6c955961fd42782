// Makes a next-up card's look: inputs its texts and follow state; reads the
// text size from the environment.
#pragma once

#include "environment/SkyLookSource.h"
#include "timeline/NextUpCardLook.h"

namespace quelt::design {

// Gives QML an object with writable inputs and one read-only result, look. The inputs are stored
// in private members and share a single change signal, while look has its own. update() rebuilds
// the whole look from those members and the text size, so no field is ever patched alone.
class NextUpCardLookSource : public quelt::design::SkyLookSource,
                             public SkyLookOf<NextUpCardLookSource, NextUpCardLook> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString lead MEMBER lead_ NOTIFY inputsChanged)
    Q_PROPERTY(QString value MEMBER value_ NOTIFY inputsChanged)
    Q_PROPERTY(QString title MEMBER title_ NOTIFY inputsChanged)
    Q_PROPERTY(QString subtitle MEMBER subtitle_ NOTIFY inputsChanged)
    Q_PROPERTY(bool isFollowing MEMBER isFollowing_ NOTIFY inputsChanged)
    Q_PROPERTY(quelt::design::NextUpCardLook look READ look NOTIFY lookChanged)

public:
    explicit NextUpCardLookSource(QObject* parent = nullptr);

    // Takes everything as arguments, so a look can be made for a chosen size without touching the
    // environment.
    static NextUpCardLook make(const QString& lead, const QString& value, const QString& title,
                               const QString& subtitle, bool isFollowing, DynamicTypeSize size);

protected:
    void update() override;

private:
    QString lead_;
    QString value_;
    QString title_;
    QString subtitle_;
    bool isFollowing_ = false;
};

}  // namespace quelt::design
