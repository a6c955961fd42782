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

}  // namespace quelt::design
