// A system tray for a test display, which has none: Xvfb runs no desktop, so a program's
// tray icon has nowhere to go and the toolkit reports no tray. This one owns the screen's
// _NET_SYSTEM_TRAY_Sn selection, announces itself to the clients with the MANAGER
// message, and embeds (XEmbed) every icon window that asks to dock into a strip of its
// own at the screen's top right, one 24-pixel slot an icon.
//
// Xvfb runs no window manager either, and without one nothing minimises a window: the
// request (a WM_CHANGE_STATE message for IconicState, sent to the root window) goes
// unanswered. The host answers it as a window manager would: it unmaps the window and
// sets its WM_STATE to Iconic; when the window is mapped again, WM_STATE goes back to
// Normal. A window its program hid already (a program that hides into the tray as it is
// minimised) gets the Iconic state alone: every request is answered, so that a test can
// wait for the answer, and a program never reads a late one after it showed its window
// again.
//
// Usage: veil_tray_host. It prints "ready" on its standard output once it owns the
// selection, and runs until SIGTERM or SIGINT, or until another tray takes the selection
// over. Icons docked here go back to the root window when it ends (unmapped; the save
// set does it where the host is killed).
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t slot = 24;     // one icon's place in the strip
constexpr std::uint32_t iconSize = 22; // the size trays commonly give an icon
constexpr std::uint32_t background = 0x3c4650;

constexpr std::uint32_t systemTrayRequestDock = 0;
constexpr std::uint32_t xembedEmbeddedNotify = 0;
constexpr std::uint32_t xembedMapped = 1;
constexpr std::uint32_t normalState = 1;
constexpr std::uint32_t iconicState = 3;

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> reply(T* r)
{
    return Reply<T>(r, &std::free);
}

struct Atoms {
    xcb_atom_t selection, manager, opcode, orientation, visual, xembed, xembedInfo, changeState, wmState,
        netWmName, utf8String;
};

class TrayHost {
  public:
    TrayHost(xcb_connection_t* c, int screenNumber) : c_(c), screenNumber_(screenNumber)
    {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
        for (int i = 0; i < screenNumber && it.rem > 0; ++i)
            xcb_screen_next(&it);
        screen_ = it.data;
        atoms_ = internAtoms();
    }
    // The icons go back to the root window, unmapped: their programs see the tray go.
    ~TrayHost()
    {
        for (xcb_window_t icon : icons_) {
            xcb_unmap_window(c_, icon);
            xcb_reparent_window(c_, icon, screen_->root, 0, 0);
        }
        for (xcb_generic_event_t* e : pending_)
            std::free(e);
        xcb_flush(c_);
    }
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;

    // Makes the strip, owns the selection and tells the clients. False when another
    // tray owns it already.
    bool start()
    {
        window_ = xcb_generate_id(c_);
        const std::uint32_t values[] = {background, 1, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen_->root,
                          int16_t(screen_->width_in_pixels - slot), 0, slot, slot, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        const std::string name = "veil tray host";
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            std::uint32_t(name.size()), name.data());
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, atoms_.netWmName, atoms_.utf8String, 8,
                            std::uint32_t(name.size()), name.data());
        const std::uint32_t horizontal = 0;
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, atoms_.orientation, XCB_ATOM_CARDINAL, 32, 1,
                            &horizontal);
        // The root's visual, no alpha: icons draw on the strip's own background.
        const std::uint32_t visual = screen_->root_visual;
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, atoms_.visual, XCB_ATOM_VISUALID, 32, 1,
                            &visual);
        xcb_map_window(c_, window_);

        // Minimise requests go to the root window for whoever selected its structure
        // (Qt) or substructure (Xlib's XIconifyWindow, xdotool) events; the latter
        // also tell of top-level windows being mapped.
        const std::uint32_t rootMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, screen_->root, XCB_CW_EVENT_MASK, &rootMask);

        auto owner =
            reply(xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, atoms_.selection), nullptr));
        if (owner && owner->owner != XCB_NONE) {
            std::fprintf(stderr, "veil_tray_host: screen %d has a system tray already\n", screenNumber_);
            return false;
        }
        const xcb_timestamp_t time = serverTime();
        xcb_set_selection_owner(c_, window_, atoms_.selection, time);
        owner =
            reply(xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, atoms_.selection), nullptr));
        if (!owner || owner->owner != window_) {
            std::fprintf(stderr, "veil_tray_host: could not take the tray selection\n");
            return false;
        }
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = screen_->root;
        m.type = atoms_.manager;
        m.data.data32[0] = time;
        m.data.data32[1] = atoms_.selection;
        m.data.data32[2] = window_;
        xcb_send_event(c_, 0, screen_->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&m));
        xcb_flush(c_);
        return true;
    }

    // Runs until a signal on `signals` or the selection is lost; false on a lost display.
    bool run(int signals)
    {
        for (;;) {
            while (xcb_generic_event_t* e = next()) {
                const bool goOn = handle(e);
                std::free(e);
                if (!goOn)
                    return true;
            }
            xcb_flush(c_);
            if (xcb_connection_has_error(c_))
                return false;
            pollfd fds[] = {{xcb_get_file_descriptor(c_), POLLIN, 0}, {signals, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                return false;
            if (fds[1].revents & POLLIN)
                return true;
        }
    }

  private:
    xcb_atom_t intern(const char* name)
    {
        auto r = reply(xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, std::uint16_t(std::strlen(name)), name), nullptr));
        return r ? r->atom : XCB_NONE;
    }

    Atoms internAtoms()
    {
        const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber_);
        return {intern(selection.c_str()),
                intern("MANAGER"),
                intern("_NET_SYSTEM_TRAY_OPCODE"),
                intern("_NET_SYSTEM_TRAY_ORIENTATION"),
                intern("_NET_SYSTEM_TRAY_VISUAL"),
                intern("_XEMBED"),
                intern("_XEMBED_INFO"),
                intern("WM_CHANGE_STATE"),
                intern("WM_STATE"),
                intern("_NET_WM_NAME"),
                intern("UTF8_STRING")};
    }

    // The selection needs a real timestamp: the one of a property change on our window.
    xcb_timestamp_t serverTime()
    {
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c_, window_, XCB_CW_EVENT_MASK, &mask);
        xcb_change_property(c_, XCB_PROP_MODE_APPEND, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
        xcb_flush(c_);
        xcb_timestamp_t time = XCB_CURRENT_TIME;
        while (xcb_generic_event_t* e = xcb_wait_for_event(c_)) {
            if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                reinterpret_cast<xcb_property_notify_event_t*>(e)->window == window_) {
                time = reinterpret_cast<xcb_property_notify_event_t*>(e)->time;
                std::free(e);
                break;
            }
            pending_.push_back(e);
        }
        const std::uint32_t back = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, window_, XCB_CW_EVENT_MASK, &back);
        return time;
    }

    // Events that came while the host waited for the server's time come first.
    xcb_generic_event_t* next()
    {
        if (!pending_.empty()) {
            xcb_generic_event_t* e = pending_.front();
            pending_.pop_front();
            return e;
        }
        return xcb_poll_for_event(c_);
    }

    bool handle(xcb_generic_event_t* e)
    {
        switch (e->response_type & 0x7f) {
        case XCB_CLIENT_MESSAGE:
            clientMessage(*reinterpret_cast<xcb_client_message_event_t*>(e));
            break;
        case XCB_MAP_NOTIFY: {
            const auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
            // Mapped again after a minimise: back to normal, as a window manager says.
            if (iconified_.erase(m->window) > 0)
                setWmState(m->window, normalState);
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto* d = reinterpret_cast<xcb_destroy_notify_event_t*>(e);
            iconified_.erase(d->window);
            undock(d->window);
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto* r = reinterpret_cast<xcb_reparent_notify_event_t*>(e);
            if (r->parent != window_)
                undock(r->window);
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
            if (p->atom == atoms_.xembedInfo && docked(p->window))
                mapAsAsked(p->window);
            break;
        }
        case XCB_SELECTION_CLEAR: {
            const auto* s = reinterpret_cast<xcb_selection_clear_event_t*>(e);
            if (s->selection == atoms_.selection) {
                std::fprintf(stderr, "veil_tray_host: another tray took the selection over\n");
                return false;
            }
            break;
        }
        default:
            break;
        }
        return true;
    }

    void clientMessage(const xcb_client_message_event_t& m)
    {
        if (m.format != 32)
            return;
        if (m.type == atoms_.opcode && m.window == window_ && m.data.data32[1] == systemTrayRequestDock)
            dock(m.data.data32[2]);
        else if (m.type == atoms_.changeState && m.data.data32[0] == iconicState)
            iconify(m.window);
    }

    // --- The tray ----------------------------------------------------------------

    bool docked(xcb_window_t w) const { return std::find(icons_.begin(), icons_.end(), w) != icons_.end(); }

    void dock(xcb_window_t icon)
    {
        if (icon == XCB_NONE || docked(icon))
            return;
        auto attributes =
            reply(xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, icon), nullptr));
        if (!attributes)
            return; // gone already
        // Back to the root window if we go first, rather than destroyed with the strip.
        xcb_change_save_set(c_, XCB_SET_MODE_INSERT, icon);
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c_, icon, XCB_CW_EVENT_MASK, &mask);
        icons_.push_back(icon);
        layout();
        const std::uint32_t place[] = {(slot - iconSize) / 2 + slot * std::uint32_t(icons_.size() - 1),
                                       (slot - iconSize) / 2, iconSize, iconSize};
        xcb_reparent_window(c_, icon, window_, int16_t(place[0]), int16_t(place[1]));
        xcb_configure_window(c_, icon,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             place);
        xcb_client_message_event_t n{};
        n.response_type = XCB_CLIENT_MESSAGE;
        n.format = 32;
        n.window = icon;
        n.type = atoms_.xembed;
        n.data.data32[0] = XCB_CURRENT_TIME;
        n.data.data32[1] = xembedEmbeddedNotify;
        n.data.data32[3] = window_;
        xcb_send_event(c_, 0, icon, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
        mapAsAsked(icon);
        std::printf("docked 0x%x\n", icon);
        std::fflush(stdout);
    }

    // XEmbed: the icon says in _XEMBED_INFO whether it wants to be seen; a window
    // without it is shown.
    void mapAsAsked(xcb_window_t icon)
    {
        auto info = reply(xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, icon, atoms_.xembedInfo, XCB_GET_PROPERTY_TYPE_ANY, 0, 2), nullptr));
        bool mapped = true;
        if (info && info->format == 32 && xcb_get_property_value_length(info.get()) >= 8)
            mapped = (static_cast<const std::uint32_t*>(xcb_get_property_value(info.get()))[1] &
                      xembedMapped) != 0;
        if (mapped)
            xcb_map_window(c_, icon);
        else
            xcb_unmap_window(c_, icon);
    }

    void undock(xcb_window_t icon)
    {
        const auto it = std::find(icons_.begin(), icons_.end(), icon);
        if (it == icons_.end())
            return;
        icons_.erase(it);
        for (std::size_t i = 0; i < icons_.size(); ++i) {
            const std::uint32_t at[] = {(slot - iconSize) / 2 + slot * std::uint32_t(i),
                                        (slot - iconSize) / 2};
            xcb_configure_window(c_, icons_[i], XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, at);
        }
        layout();
        std::printf("undocked 0x%x\n", icon);
        std::fflush(stdout);
    }

    // The strip grows to the left, its right edge on the screen's.
    void layout()
    {
        const std::uint32_t width = slot * std::uint32_t(std::max<std::size_t>(icons_.size(), 1));
        const std::uint32_t values[] = {std::uint32_t(screen_->width_in_pixels - width), width};
        xcb_configure_window(c_, window_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_WIDTH, values);
    }

    // --- Minimising, as a window manager does ---------------------------------------

    void iconify(xcb_window_t w)
    {
        auto tree = reply(xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr));
        auto attributes =
            reply(xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr));
        // Only a top-level window.
        if (!tree || !attributes || tree->parent != screen_->root || attributes->override_redirect)
            return;
        if (attributes->map_state != XCB_MAP_STATE_UNMAPPED)
            xcb_unmap_window(c_, w);
        setWmState(w, iconicState);
        iconified_.insert(w);
    }

    void setWmState(xcb_window_t w, std::uint32_t state)
    {
        const std::uint32_t data[] = {state, XCB_NONE};
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atoms_.wmState, atoms_.wmState, 32, 2, data);
    }

    xcb_connection_t* c_;
    int screenNumber_;
    xcb_screen_t* screen_ = nullptr;
    Atoms atoms_{};
    xcb_window_t window_ = XCB_NONE;
    std::vector<xcb_window_t> icons_;
    std::set<xcb_window_t> iconified_;
    std::deque<xcb_generic_event_t*> pending_;
};

} // namespace

int main(int argc, char**)
{
    if (argc != 1) {
        std::fprintf(stderr, "usage: veil_tray_host (on $DISPLAY; ends on SIGTERM)\n");
        return 2;
    }
    // Signals arrive as readable data beside the display's connection.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    const int signals = signalfd(-1, &stop, SFD_CLOEXEC);

    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "veil_tray_host: cannot open the display\n");
        return 1;
    }
    int status = 0;
    {
        TrayHost host(c, screen);
        if (!host.start()) {
            status = 1;
        } else {
            std::printf("ready\n");
            std::fflush(stdout);
            if (!host.run(signals)) {
                std::fprintf(stderr, "veil_tray_host: the display went away\n");
                status = 1;
            }
        }
    }
    xcb_disconnect(c);
    ::close(signals);
    return status;
}
