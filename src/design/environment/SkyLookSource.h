// The common ground of the components' looks in QML. A look source is
// declared inside a component's item; it follows the design environment of
// that item (reduce motion, reduce transparency, increased contrast, text
// size, dimmed, colour scheme, palette) and recomputes its component's look in C++ once per change
// of an input, handing it to QML as one typed value with a change signal:
//
//   Item {
//       id: orb
//       property int phase: SkyPhase.Off
//       SkyOrbLookSource { id: looks; phase: orb.phase }
//       readonly property skyOrbLook look: looks.look
//   }
//
// A source derives from this base and from SkyLookOf<Source, Look>, which
// keeps the look; its inputs notify `inputsChanged` and its update() ends by
// publishing the look it made.
//
// Outside any item (C++), a source reads the desktop's own values.
//
// A source names this base in full (`public quelt::design::SkyLookSource`):
// Qt 6.4's type registrar finds a base class only by its qualified name, and
// without it qmllint cannot tell that a source may sit in an item.
#pragma once

#include "tokens/DynamicTypeSize.h"
#include "tokens/SkyPalette.h"
#include "tokens/SkyTheme.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>

#include <utility>

namespace quelt::design {

class SkyEnvironment;

class SkyLookSource : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ANONYMOUS
    Q_INTERFACES(QQmlParserStatus)

public:
    explicit SkyLookSource(QObject* parent = nullptr);

    // Follows the environment of `item` (in QML: the item the source is in).
    void follow(QObject* item);

    void classBegin() override;
    void componentComplete() override;

signals:
    // An input of the look changed: the look is made again.
    void inputsChanged();
    void lookChanged();

protected:
    bool reduceMotion() const;
    bool reduceTransparency() const;
    bool increasedContrast() const;
    bool dimmed() const;
    DynamicTypeSize typeSize() const;
    SkyColorScheme colorScheme() const;
    const SkyPalette& palette() const;

    // Recomputes the look from the inputs and the environment; emits the
    // look's change signal only when the look really changed.
    virtual void update() = 0;

private:
    void followParent();

    QPointer<SkyEnvironment> environment_;
    QMetaObject::Connection platform_;
};

// The look a source hands to QML. A source's constructor makes the first look
// itself: a base cannot call the source's update() before the source exists.
template <typename Source, typename Look>
class SkyLookOf {
public:
    const Look& look() const { return look_; }

protected:
    // Keeps the look and tells QML, only when it really changed.
    void publish(Look next) {
        if (next == look_) return;
        look_ = std::move(next);
        emit static_cast<Source*>(this)->lookChanged();
    }

private:
    Look look_;
};

}  // namespace quelt::design
