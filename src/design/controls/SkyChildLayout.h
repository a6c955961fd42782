// The common ground of the design system's C++ layouts: an item that places
// its own children, `spacing` apart. It lays them out again before the next
// frame whenever a child comes or goes, changes its implicit size, is shown
// or hidden, or the spacing changes; without a window nothing polishes, so
// then it lays them out at once and sizes are right from the start.
//
// A layout names this base in full (`public quelt::design::SkyChildLayout`):
// Qt 6.4's type registrar finds a base class only by its qualified name.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QSizeF>

namespace quelt::design {

class SkyChildLayout : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)

public:
    explicit SkyChildLayout(QQuickItem* parent = nullptr);
    ~SkyChildLayout() override;

    double spacing() const { return spacing_; }
    void setSpacing(double value);
    // Places the children now (the window normally does it before a frame).
    virtual void relayout() = 0;

signals:
    void spacingChanged();

protected:
    // The visible children in child order, each with its implicit size.
    struct Shown {
        QList<QQuickItem*> items;
        QList<QSizeF> sizes;
    };
    Shown shownChildren() const;
    // Puts each shown child at its position, at its implicit size.
    static void put(const Shown& shown, const QList<QPointF>& positions);

    void scheduleLayout();

    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void updatePolish() override;

private:
    void watch(QQuickItem* child);

    double spacing_ = 8;
};

}  // namespace quelt::design
