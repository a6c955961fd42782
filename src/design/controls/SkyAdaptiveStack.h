// A stack that is a row at ordinary text sizes and a leading-aligned column at
// half the spacing at the accessibility sizes. The same children are laid out
// by one form or the other, so switching keeps them and their state.
#pragma once

#include "controls/SkyChildLayout.h"
#include "tokens/DynamicTypeSize.h"

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QPointF>
#include <QSizeF>

namespace quelt::design {

class SkyEnvironment;

class SkyAdaptiveStack : public quelt::design::SkyChildLayout {
    Q_OBJECT
    QML_ELEMENT
    // Vertical alignment of the row form: "top", "center" or "bottom".
    Q_PROPERTY(QString alignment READ alignment WRITE setAlignment NOTIFY alignmentChanged)
    Q_PROPERTY(bool isColumn READ isColumn NOTIFY isColumnChanged)

public:
    enum class Alignment { top, center, bottom };

    struct Layout {
        QList<QPointF> positions;
        QSizeF size;
        bool operator==(const Layout&) const = default;
    };
    // Places children of the given sizes: a row with `alignment` and `spacing`,
    // or at accessibility sizes a column with leading alignment and half the
    // spacing.
    static Layout layout(const QList<QSizeF>& sizes, DynamicTypeSize typeSize, Alignment alignment,
                         double spacing);

    explicit SkyAdaptiveStack(QQuickItem* parent = nullptr);

    QString alignment() const;
    void setAlignment(const QString& value);
    bool isColumn() const { return isColumn_; }
    void relayout() override;

signals:
    void alignmentChanged();
    void isColumnChanged();

protected:
    void componentComplete() override;

private:
    void environmentChanged();
    // Sets isColumn from the environment's text size.
    void followForm();

    Alignment alignment_ = Alignment::center;
    bool isColumn_ = false;
    SkyEnvironment* environment_ = nullptr;
};

}  // namespace quelt::design
