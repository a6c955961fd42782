// What an X display shows of a window of another process, as a person sees
// it: the tests that run a program of their own (the web helper, the
// installed program) find its window by its title, read its pixels off the
// screen and close it as a window manager's close button does. Plain X
// protocol, so the test program's own Qt platform (often offscreen) does not
// matter. Each function takes the display's name; empty means DISPLAY's.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace quelt::test::ScreenPixels {

namespace detail {

struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, Free>;

class Display {
public:
    explicit Display(const QByteArray& name)
        : connection(xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber_)) {
        if (xcb_connection_has_error(connection)) return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber_ && it.rem > 0; ++i) xcb_screen_next(&it);
        if (it.rem > 0) screen = it.data;
    }
    ~Display() { xcb_disconnect(connection); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    bool ok() const { return screen != nullptr && !xcb_connection_has_error(connection); }

    xcb_atom_t atom(const char* name) const {
        const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name),
            nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // The window's title: its UTF-8 name, else its Latin-1 one.
    QString title(xcb_window_t window) const {
        const xcb_atom_t netName = atom("_NET_WM_NAME");
        const xcb_atom_t utf8 = atom("UTF8_STRING");
        for (const auto& [property, type] :
             {std::pair{netName, utf8},
              std::pair{xcb_atom_t(XCB_ATOM_WM_NAME), xcb_atom_t(XCB_ATOM_STRING)}}) {
            const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, window, property, type, 0, 4096),
                nullptr));
            if (!reply || reply->format != 8 || xcb_get_property_value_length(reply.get()) <= 0)
                continue;
            const auto* text = static_cast<const char*>(xcb_get_property_value(reply.get()));
            const int length = xcb_get_property_value_length(reply.get());
            return property == netName ? QString::fromUtf8(text, length)
                                       : QString::fromLatin1(text, length);
        }
        return {};
    }

    // The shown windows right under `parent`, topmost first.
    QList<xcb_window_t> shownChildren(xcb_window_t parent) const {
        const Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, parent), nullptr));
        if (!tree) return {};
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        QList<xcb_window_t> shown;
        // The children come bottom to top.
        for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
            const Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(
                    connection, xcb_get_window_attributes(connection, children[i]), nullptr));
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                shown.append(children[i]);
        }
        return shown;
    }

    // The topmost shown window with the title, at any depth under `parent`
    // (a window manager puts a program's window inside its frame).
    std::optional<xcb_window_t> find(xcb_window_t parent, const QString& wanted) const {
        for (const xcb_window_t child : shownChildren(parent)) {
            if (title(child) == wanted) return child;
            if (auto inner = find(child, wanted)) return inner;
        }
        return std::nullopt;
    }

    // The titles of the shown windows under `parent`, topmost first.
    void titles(xcb_window_t parent, QStringList& found) const {
        for (const xcb_window_t child : shownChildren(parent)) {
            if (const QString name = title(child); !name.isEmpty()) found.append(name);
            titles(child, found);
        }
    }

    std::optional<xcb_window_t> find(const QString& title) const {
        return ok() ? find(screen->root, title) : std::nullopt;
    }

    // The window's rectangle on the screen.
    std::optional<QRect> placeOf(xcb_window_t window) const {
        const Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
        const Reply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, window, screen->root, 0, 0),
            nullptr));
        if (!geometry || !at) return std::nullopt;
        return QRect(at->dst_x, at->dst_y, geometry->width, geometry->height);
    }

    xcb_connection_t* connection;
    xcb_screen_t* screen = nullptr;

private:
    int screenNumber_ = 0;
};

}  // namespace detail

// Whether the display answers: without it nothing here can look.
inline bool reachable(const QByteArray& display = {}) {
    return detail::Display(display).ok();
}

// Whether a window titled `title` is shown.
inline bool isShown(const QString& title, const QByteArray& display = {}) {
    return detail::Display(display).find(title).has_value();
}

// The titles of the shown windows, topmost first, for a failure's message.
inline QStringList shownTitles(const QByteArray& display = {}) {
    const detail::Display x(display);
    QStringList found;
    if (x.ok()) x.titles(x.screen->root, found);
    return found;
}

// The pixels the screen shows where the topmost shown window titled `title`
// lies: what covers part of it shows there too, as a person would see it. A
// null image when no such window is shown, or when the screen's pixels are
// not 32-bit true colour.
inline QImage grab(const QString& title, const QByteArray& display = {}) {
    const detail::Display x(display);
    const std::optional<xcb_window_t> window = x.find(title);
    if (!window) return {};
    const std::optional<QRect> place = x.placeOf(*window);
    if (!place) return {};
    const QRect shown =
        place->intersected(QRect(0, 0, x.screen->width_in_pixels, x.screen->height_in_pixels));
    if (shown.isEmpty()) return {};
    const detail::Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        x.connection,
        xcb_get_image(x.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, x.screen->root, int16_t(shown.x()),
                      int16_t(shown.y()), uint16_t(shown.width()), uint16_t(shown.height()), ~0u),
        nullptr));
    // Depth 24 in 32-bit pixels, least significant byte first: the layout
    // of QImage::Format_RGB32.
    if (!image || image->depth != 24 ||
        xcb_get_setup(x.connection)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST ||
        xcb_get_image_data_length(image.get()) != shown.width() * shown.height() * 4)
        return {};
    return QImage(xcb_get_image_data(image.get()), shown.width(), shown.height(), shown.width() * 4,
                  QImage::Format_RGB32)
        .copy();
}

// Where the topmost shown window titled `title` lies on the screen (its
// content, without a window manager's frame); none when none is shown.
inline std::optional<QRect> placeOf(const QString& title, const QByteArray& display = {}) {
    const detail::Display x(display);
    const std::optional<xcb_window_t> window = x.find(title);
    return window ? x.placeOf(*window) : std::nullopt;
}

// The whole screen as it shows now; a null image when its pixels are not
// 32-bit true colour.
inline QImage grabScreen(const QByteArray& display = {}) {
    const detail::Display x(display);
    if (!x.ok()) return {};
    const int width = x.screen->width_in_pixels, height = x.screen->height_in_pixels;
    const detail::Reply<xcb_get_image_reply_t> image(
        xcb_get_image_reply(x.connection,
                            xcb_get_image(x.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, x.screen->root,
                                          0, 0, uint16_t(width), uint16_t(height), ~0u),
                            nullptr));
    if (!image || image->depth != 24 ||
        xcb_get_setup(x.connection)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST ||
        xcb_get_image_data_length(image.get()) != width * height * 4)
        return {};
    return QImage(xcb_get_image_data(image.get()), width, height, width * 4, QImage::Format_RGB32)
        .copy();
}

// Asks the window titled `title` to close, as a window manager does when
// the user presses its close button; false when no such window is shown.
inline bool close(const QString& title, const QByteArray& display = {}) {
    const detail::Display x(display);
    const std::optional<xcb_window_t> window = x.find(title);
    if (!window) return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = *window;
    event.type = x.atom("WM_PROTOCOLS");
    event.data.data32[0] = x.atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x.connection, 0, *window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    // A request the server has not read when the connection closes may be
    // dropped with it: one answered request makes sure it was carried out.
    const detail::Reply<xcb_get_input_focus_reply_t> done(
        xcb_get_input_focus_reply(x.connection, xcb_get_input_focus(x.connection), nullptr));
    return done != nullptr;
}

// The share (0 to 1) of the image's pixels within `tolerance` of `colour`
// in each of red, green and blue.
inline double share(const QImage& image, const QColor& colour, int tolerance = 6) {
    if (image.isNull()) return 0;
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    qint64 near = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            near += std::abs(qRed(line[x]) - colour.red()) <= tolerance &&
                    std::abs(qGreen(line[x]) - colour.green()) <= tolerance &&
                    std::abs(qBlue(line[x]) - colour.blue()) <= tolerance;
    }
    return double(near) / double(qint64(pixels.width()) * pixels.height());
}

// Whether the window shows something drawn: an image of it, almost none of
// it black (where nobody drew, the screen of a display without a desktop
// stays black) and at least `least` of it in `colour`, the colour of what
// it should show.
inline bool painted(const QImage& image, const QColor& colour, double least) {
    return !image.isNull() && share(image, Qt::black, 2) < 0.02 && share(image, colour) >= least;
}

// What the image holds, for a failure's message.
inline std::string describe(const QImage& image, const QColor& colour) {
    if (image.isNull()) return "no such window on the screen";
    return QStringLiteral("%1x%2 pixels, %3% black, %4% %5")
        .arg(image.width())
        .arg(image.height())
        .arg(100 * share(image, Qt::black, 2), 0, 'f', 1)
        .arg(100 * share(image, colour), 0, 'f', 2)
        .arg(colour.name())
        .toStdString();
}

}  // namespace quelt::test::ScreenPixels
