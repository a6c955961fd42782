// The older X desktop tray (the system tray protocol with XEmbed, as
// trayer, stalonetray or xfce's panel run it) on an X display, for tests of
// a tray that comes after the program: it takes the tray manager's
// selection, announces itself on the root window, and docks each icon
// window that asks into a strip along the bottom right of the screen.
//
// Usage: vesk-fake-xembed-tray
//   prints "vesk-fake-xembed-tray: ready" once it owns the selection and
//   "vesk-fake-xembed-tray: docked WINDOW at X,Y WxH" for each icon, in
//   screen coordinates; runs until it is ended.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int iconSide = 22;
constexpr int stripHeight = 32;
constexpr int stripWidth = 200;
constexpr uint32_t requestDock = 0;

xcb_atom_t atom(xcb_connection_t* c, const std::string& name) {
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

}  // namespace

int main() {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fputs("vesk-fake-xembed-tray: no X display\n", stderr);
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
    xcb_screen_t* screen = screens.data;

    const xcb_atom_t selection = atom(c, "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber));
    const xcb_atom_t manager = atom(c, "MANAGER");
    const xcb_atom_t opcode = atom(c, "_NET_SYSTEM_TRAY_OPCODE");
    const xcb_atom_t orientation = atom(c, "_NET_SYSTEM_TRAY_ORIENTATION");

    // The strip, on top of everything, in the bottom right corner.
    const int stripX = screen->width_in_pixels - stripWidth;
    const int stripY = screen->height_in_pixels - stripHeight;
    const xcb_window_t strip = xcb_generate_id(c);
    const uint32_t values[] = {
        0xe8e8ea, 1, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, strip, screen->root, int16_t(stripX),
                      int16_t(stripY), stripWidth, stripHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    const uint32_t horizontal = 0;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, strip, orientation, XCB_ATOM_CARDINAL, 32, 1,
                        &horizontal);
    xcb_map_window(c, strip);

    xcb_set_selection_owner(c, strip, selection, XCB_CURRENT_TIME);
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr),
        &std::free);
    if (!owner || owner->owner != strip) {
        std::fputs("vesk-fake-xembed-tray: another tray owns the selection\n", stderr);
        return 1;
    }
    // Clients waiting for a tray hear of it on the root window.
    xcb_client_message_event_t announce{};
    announce.response_type = XCB_CLIENT_MESSAGE;
    announce.format = 32;
    announce.window = screen->root;
    announce.type = manager;
    announce.data.data32[0] = XCB_CURRENT_TIME;
    announce.data.data32[1] = selection;
    announce.data.data32[2] = strip;
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&announce));
    xcb_flush(c);
    std::puts("vesk-fake-xembed-tray: ready");
    std::fflush(stdout);

    int docked = 0;
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->type == opcode && message->data.data32[1] == requestDock) {
                const xcb_window_t icon = message->data.data32[2];
                const int x = stripWidth - 8 - (docked + 1) * (iconSide + 8);
                const int y = (stripHeight - iconSide) / 2;
                xcb_reparent_window(c, icon, strip, int16_t(x), int16_t(y));
                const uint32_t size[] = {uint32_t(iconSide), uint32_t(iconSide)};
                xcb_configure_window(c, icon, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                                     size);
                xcb_map_window(c, icon);
                xcb_flush(c);
                ++docked;
                std::printf("vesk-fake-xembed-tray: docked %u at %d,%d %dx%d\n", icon, stripX + x,
                            stripY + y, iconSide, iconSide);
                std::fflush(stdout);
            }
        }
        std::free(event);
    }
    xcb_disconnect(c);
    return 0;
}
