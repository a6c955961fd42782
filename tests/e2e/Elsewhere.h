// Another program's window in the seat tests, of one colour.
#pragma once

#include <QColor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QString>
#include <QWheelEvent>

namespace vesk::e2e {

// Another program's window, as far as the keyboard goes: it keeps what is
// typed into it.
class Elsewhere final : public QRasterWindow {
public:
    Elsewhere(const QString& title, QColor colour) : colour_(colour) { setTitle(title); }
    QString typed;
    // The presses of a button and the turns of the wheel it got.
    int presses = 0;
    int wheels = 0;
    // The times the pointer came onto it.
    int enters = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(QPoint(0, 0), size()), colour_);
    }
    void keyPressEvent(QKeyEvent* event) override { typed += event->text(); }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void wheelEvent(QWheelEvent*) override { ++wheels; }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Enter) ++enters;
        return QRasterWindow::event(event);
    }

private:
    QColor colour_;
};

}  // namespace vesk::e2e
