// See-through surfaces over the bars of a screen while the tray's popover is
// open on sway: a click on a bar (its empty part, its buttons, the tray)
// lands on them and closes the popover, as a click anywhere else outside it
// does. sway tells nothing of a click on a bar, and a bar never takes the
// keyboard from the popover. The covers take no keys; the program's end
// takes them away with its connection, and a stalled program's hold only
// the bars' clicks.
#pragma once

#include <QList>
#include <QObject>
#include <QRect>

#include <cstdint>
#include <vector>

struct wl_buffer;
struct wl_pointer;
struct wl_surface;
struct zwlr_layer_surface_v1;

class QScreen;

namespace vesk::platform {

class BarCover : public QObject {
    Q_OBJECT
public:
    // The strips of `screen` (global coordinates) that `room` leaves out:
    // where the bars stand, along each edge.
    static QList<QRect> barsOf(QRect screen, QRect room);

    explicit BarCover(QObject* parent = nullptr);
    ~BarCover() override;

    // Covers `strips` of `screen` (global coordinates); what was covered
    // before is let go. Nothing off the layer shell.
    void cover(QScreen* screen, const QList<QRect>& strips);
    void uncover();
    bool isCovering() const { return !covers_.empty(); }

signals:
    // A button was pressed on a cover.
    void clicked();

private:
    struct Cover {
        wl_surface* surface = nullptr;
        zwlr_layer_surface_v1* layer = nullptr;
        wl_buffer* picture = nullptr;
        QSize size;
    };
    static void configured(void* data, zwlr_layer_surface_v1* layer, uint32_t serial,
                           uint32_t width, uint32_t height);
    static void closed(void* data, zwlr_layer_surface_v1* layer);
    static void entered(void* data, wl_pointer* pointer, uint32_t serial, wl_surface* surface,
                        int32_t x, int32_t y);
    static void left(void* data, wl_pointer* pointer, uint32_t serial, wl_surface* surface);
    static void moved(void* data, wl_pointer* pointer, uint32_t time, int32_t x, int32_t y);
    static void pressed(void* data, wl_pointer* pointer, uint32_t serial, uint32_t time,
                        uint32_t button, uint32_t state);
    static void wheeled(void* data, wl_pointer* pointer, uint32_t time, uint32_t axis,
                        int32_t value);

    std::vector<Cover> covers_;
    // The seat's pointer as this program's own (Qt has its own): it hears
    // of the covers, which are none of Qt's surfaces.
    wl_pointer* pointer_ = nullptr;
    wl_surface* under_ = nullptr;
};

}  // namespace vesk::platform
