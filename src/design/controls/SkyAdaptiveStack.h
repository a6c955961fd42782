// A stack that is a row at ordinary text sizes and a leading-aligned column at
// half the spacing at the accessibility sizes. The same children are laid out
// by one form or the other, so switching keeps them and their state.
#pragma once

#include "tokens/DynamicTypeSize.h"

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QSizeF>

namespace quelt::design {

class SkyEnvironment;

class SkyAdaptiveStack : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // Vertical alignment of the row form: "top", "center" or "bottom".
    Q_PROPERTY(QString alignment READ alignment WRITE setAlignment NOTIFY alignmentChanged)
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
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
    double spacing() const { return spacing_; }
    void setSpacing(double value);
    bool isColumn() const { return isColumn_; }
    // Places the children now (the window normally does it before a frame).
    void relayout();

signals:
    void alignmentChanged();
    void spacingChanged();
    void isColumnChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void updatePolish() override;

private:
    void watch(QQuickItem* child);
    void scheduleLayout();
    void environmentChanged();

    Alignment alignment_ = Alignment::center;
    double spacing_ = 8;
    bool isColumn_ = false;
    SkyEnvironment* environment_ = nullptr;
};

}  // namespace quelt::design
