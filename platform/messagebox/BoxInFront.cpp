#include "BoxInFront.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "BoxOwner.h"

namespace trelmon::msgbox {

namespace {

// No screen manages more windows than this: a longer list is read this far.
constexpr std::uint32_t kMostClients = 65536;

// A window manager that will not keep the box in front (one that keeps a window of ours above all
// others, say) is asked no more often than this, so the two never take turns without end.
constexpr std::size_t kMostActivationsPerSecond = 10;

// The source of an activation that a pager asks for: a window manager follows it at once, as the
// user's own wish.
constexpr std::uint32_t kSourcePager = 2;

std::vector<xcb_window_t> windowList(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
    std::vector<xcb_window_t> windows;
    const XReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_WINDOW, 0, kMostClients), nullptr));
    if (!reply.value || reply.value->format != 32) return windows;
    const int length = xcb_get_property_value_length(reply.value) / 4;
    const auto* values = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.value));
    windows.assign(values, values + std::max(length, 0));
    return windows;
}

std::uint32_t firstValue(xcb_connection_t* connection, xcb_get_property_cookie_t cookie) {
    const XReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    if (!reply.value || reply.value->format != 32 || xcb_get_property_value_length(reply.value) < 4) return 0;
    std::uint32_t value = 0;
    std::memcpy(&value, xcb_get_property_value(reply.value), sizeof value);
    return value;
}

}  // namespace

BoxInFront::BoxInFront() {
    connection_ = connectToDisplay(root_);
    if (!connection_) return;
    if (!windowManagerRuns(connection_)) {
        close();
        return;
    }
    stackingAtom_ = atomOf(connection_, "_NET_CLIENT_LIST_STACKING");
    activeAtom_ = atomOf(connection_, "_NET_ACTIVE_WINDOW");
    pidAtom_ = atomOf(connection_, "_NET_WM_PID");
    heldAtom_ = atomOf(connection_, kHeldWindowProperty);
    // Told when the window manager restacks its windows or hands the keys on; many clients may
    // ask for that.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
}

BoxInFront::~BoxInFront() { close(); }

void BoxInFront::close() {
    if (connection_) xcb_disconnect(connection_);
    connection_ = nullptr;
}

void BoxInFront::setBoxProcess(pid_t pid) { boxPid_ = pid; }

void BoxInFront::setBoxWindow(std::uint32_t window) { boxWindow_ = window; }

void BoxInFront::handleEvents() {
    if (!connection_) return;
    if (xcb_connection_has_error(connection_)) {
        close();  // the server went away: nothing more to watch
        return;
    }
    bool changed = false;
    for (;;) {
        xcb_generic_event_t* event = xcb_poll_for_event(connection_);
        if (!event) {
            if (!changed) break;
            // What the look at the stacking asks of the server may bring more events.
            changed = false;
            keepInFront();
            continue;
        }
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (property->window == root_ && (property->atom == stackingAtom_ || property->atom == activeAtom_))
                changed = true;
        }
        // Errors (a window gone before it was asked about) change nothing.
        std::free(event);
    }
}

// What each window the window manager keeps is: the box (or transient for it), a window of this
// process's, or another program's. Every question of a pass is sent before the first answer is read.
void BoxInFront::learn(const std::vector<xcb_window_t>& stacking) {
    std::vector<xcb_window_t> fresh;
    for (const xcb_window_t window : stacking)
        if (!clients_.count(window)) fresh.push_back(window);
    if (!fresh.empty()) {
        std::vector<xcb_get_property_cookie_t> pids;
        std::vector<xcb_get_property_cookie_t> marks;
        std::vector<xcb_get_property_cookie_t> transients;
        for (const xcb_window_t window : fresh) {
            pids.push_back(xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1));
            marks.push_back(xcb_get_property(connection_, 0, window, heldAtom_, XCB_ATOM_CARDINAL, 0, 1));
            transients.push_back(xcb_get_property(connection_, 0, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1));
        }
        const auto self = static_cast<std::uint32_t>(::getpid());
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            Client client;
            client.pid = firstValue(connection_, pids[i]);
            const std::uint32_t mark = firstValue(connection_, marks[i]);
            client.transientFor = firstValue(connection_, transients[i]);
            if (fresh[i] == boxWindow_ || (boxPid_ > 0 && client.pid == static_cast<std::uint32_t>(boxPid_)))
                client.kind = Kind::Box;
            else if (client.pid == self || mark == self)
                client.kind = Kind::Ours;
            // A window that names no process is this one's when it holds a window the process marked:
            // a host's window around the editor.
            else if (client.pid == 0 && !markedWindowsUnder(connection_, fresh[i]).empty())
                client.kind = Kind::Ours;
            else
                client.kind = Kind::Other;
            clients_[fresh[i]] = client;
            if (client.kind == Kind::Box && client.transientFor == XCB_NONE && owner_ != XCB_NONE) {
                // Tied to its window as the dialog program's boxes are: the window manager keeps it in
                // front of that one, and places it there.
                xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, fresh[i], XCB_ATOM_WM_TRANSIENT_FOR,
                                    XCB_ATOM_WINDOW, 32, 1, &owner_);
                clients_[fresh[i]].transientFor = owner_;
            }
        }
    }
    // A window transient for the box belongs to the box (a question the box asks in turn).
    for (bool grew = true; grew;) {
        grew = false;
        for (auto& [window, client] : clients_) {
            if (client.kind == Kind::Box || client.transientFor == XCB_NONE) continue;
            const auto parent = clients_.find(client.transientFor);
            if (parent != clients_.end() && parent->second.kind == Kind::Box) {
                client.kind = Kind::Box;
                grew = true;
            }
        }
    }
}

void BoxInFront::keepInFront() {
    const std::vector<xcb_window_t> stacking = windowList(connection_, root_, stackingAtom_);
    learn(stacking);
    int topBox = -1;
    int topOurs = -1;
    for (std::size_t i = 0; i < stacking.size(); ++i) {
        const Kind kind = clients_[stacking[i]].kind;
        if (kind == Kind::Box) topBox = static_cast<int>(i);
        if (kind == Kind::Ours) topOurs = static_cast<int>(i);
    }
    if (topBox < 0) return;
    const std::vector<xcb_window_t> active = windowList(connection_, root_, activeAtom_);
    const bool oursActive = !active.empty() && clients_.count(active.front()) && clients_[active.front()].kind == Kind::Ours;
    if (topOurs < topBox && !oursActive) return;
    if (!mayActivate()) return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = stacking[static_cast<std::size_t>(topBox)];
    message.type = activeAtom_;
    message.data.data32[0] = kSourcePager;
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
}

bool BoxInFront::mayActivate() {
    const auto now = std::chrono::steady_clock::now();
    while (!activations_.empty() && now - activations_.front() > std::chrono::seconds(1)) activations_.pop_front();
    if (activations_.size() >= kMostActivationsPerSecond) return false;
    activations_.push_back(now);
    return true;
}

}  // namespace trelmon::msgbox
