// Another program of the desktop, for the seat tests: one window of one
// colour and size, titled as asked, a Wayland client of its own (the
// compositors treat the windows of one client as one application: a click
// into another window of the popover's own program is no click elsewhere).
// It writes "shown" and a line's end to its standard output once its window
// is first exposed, then everything typed into it, at once.
//
// vesk-other-program TITLE COLOUR WIDTH HEIGHT
#include "Elsewhere.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <cstdio>

namespace {

// Tells what reaches the window as it comes.
class Told final : public QObject {
public:
    explicit Told(QWindow* window) : window_(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            tell(static_cast<QKeyEvent*>(event)->text().toUtf8());
        else if (event->type() == QEvent::Expose && !shown_ && window_->isExposed())
            tell((shown_ = true, "shown\n"));
        return QObject::eventFilter(watched, event);
    }

private:
    static void tell(const QByteArray& text) {
        std::fputs(text.constData(), stdout);
        std::fflush(stdout);
    }

    QWindow* window_;
    bool shown_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: vesk-other-program TITLE COLOUR WIDTH HEIGHT\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "wayland");
    QGuiApplication app(argc, argv);
    vesk::e2e::Elsewhere window(QString::fromLocal8Bit(argv[1]),
                                QColor(QString::fromLatin1(argv[2])));
    Told told(&window);
    window.resize(QString::fromLatin1(argv[3]).toInt(), QString::fromLatin1(argv[4]).toInt());
    window.show();
    return QGuiApplication::exec();
}
