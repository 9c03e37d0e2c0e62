#include "synthetic_pointer.h"

#include "engine-protocol/engine_protocol.h"

namespace {

guint StateOf(int held) {
    guint state = 0;
    state |= (held & engine::kMouseStateShift) ? GDK_SHIFT_MASK : 0;
    state |= (held & engine::kMouseStateControl) ? GDK_CONTROL_MASK : 0;
    state |= (held & engine::kMouseStateButton1) ? GDK_BUTTON1_MASK : 0;
    state |= (held & engine::kMouseStateButton2) ? GDK_BUTTON2_MASK : 0;
    state |= (held & engine::kMouseStateButton3) ? GDK_BUTTON3_MASK : 0;
    return state;
}

// One event's pointer: where it is, in the window and on the screen, and
// what it holds.
struct Pointer {
    GdkWindow* window;
    int x;
    int y;
    int detail;
    guint state;
    int rootX = 0;
    int rootY = 0;
    guint32 time = 0;
};

// The pointer fields that every kind of event has, under the same names.
template <typename Fields> void Place(Fields& fields, const Pointer& pointer) {
    fields.time = pointer.time;
    fields.x = pointer.x;
    fields.y = pointer.y;
    fields.x_root = pointer.rootX;
    fields.y_root = pointer.rootY;
    fields.state = pointer.state;
}

void Fill(GdkEvent* event, const Pointer& pointer) {
    switch (event->type) {
    case GDK_ENTER_NOTIFY:
    case GDK_LEAVE_NOTIFY:
        Place(event->crossing, pointer);
        event->crossing.mode = GDK_CROSSING_NORMAL;
        event->crossing.detail = GDK_NOTIFY_NONLINEAR;
        break;
    case GDK_MOTION_NOTIFY:
        Place(event->motion, pointer);
        break;
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
        Place(event->button, pointer);
        event->button.button = static_cast<guint>(pointer.detail);
        break;
    case GDK_SCROLL:
        Place(event->scroll, pointer);
        event->scroll.direction = pointer.detail > 0 ? GDK_SCROLL_UP : GDK_SCROLL_DOWN;
        break;
    default:
        break;
    }
}

void PlayEvent(GdkEventType type, const Pointer& pointer) {
    GdkEvent* event = gdk_event_new(type);
    event->any.window = GDK_WINDOW(g_object_ref(pointer.window));
    event->any.send_event = TRUE;
    Fill(event, pointer);
    GdkDevice* device =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(pointer.window)));
    gdk_event_set_device(event, device);
    gdk_event_set_source_device(event, device);
    gtk_main_do_event(event);
    gdk_event_free(event);
}

// The event type of `kind` with `detail`; GDK_NOTHING for none.
GdkEventType TypeOf(const std::string& kind, int detail) {
    if (kind == "move")
        return GDK_MOTION_NOTIFY;
    if (kind == "down" && detail >= 1)
        return GDK_BUTTON_PRESS;
    if (kind == "up" && detail >= 1)
        return GDK_BUTTON_RELEASE;
    if (kind == "wheel" && detail != 0)
        return GDK_SCROLL;
    return GDK_NOTHING;
}

} // namespace

void SyntheticPointer::Play(GtkWidget* widget, const std::string& kind, int x, int y, int detail,
                            int held) {
    GdkWindow* window = gtk_widget_get_window(widget);
    if (!window || !gtk_widget_get_mapped(widget))
        return;
    Pointer pointer{window, x, y, detail, StateOf(held)};
    gdk_window_get_root_coords(window, x, y, &pointer.rootX, &pointer.rootY);
    pointer.time = static_cast<guint32>(g_get_monotonic_time() / 1000);

    if (kind == "leave") {
        if (m_pointerInside)
            PlayEvent(GDK_LEAVE_NOTIFY, pointer);
        m_pointerInside = false;
        return;
    }
    if (!m_pointerInside) {
        m_pointerInside = true;
        PlayEvent(GDK_ENTER_NOTIFY, pointer);
    }
    const GdkEventType type = TypeOf(kind, detail);
    if (type != GDK_NOTHING)
        PlayEvent(type, pointer);
}
