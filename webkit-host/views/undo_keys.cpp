#include "undo_keys.h"

namespace {

// The editing command the keys ask for, or none.
const char* CommandOf(const GdkEventKey* key) {
    const guint modifiers = key->state & gtk_accelerator_get_default_mod_mask();
    // Shift makes the letter a capital one.
    const guint keyval = gdk_keyval_to_lower(key->keyval);
    if (keyval == GDK_KEY_z && modifiers == GDK_CONTROL_MASK)
        return WEBKIT_EDITING_COMMAND_UNDO;
    if ((keyval == GDK_KEY_z && modifiers == (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) ||
        (keyval == GDK_KEY_y && modifiers == GDK_CONTROL_MASK))
        return WEBKIT_EDITING_COMMAND_REDO;
    return nullptr;
}

// Runs after the engine's own handling, and only for a key that neither the
// page nor the engine took: the engine hands such a key back to its window.
gboolean OnUnhandledKey(GtkWidget* widget, GdkEventKey* key, gpointer) {
    const char* command = CommandOf(key);
    if (!command)
        return FALSE;
    WebKitWebView* view = WEBKIT_WEB_VIEW(widget);
    // Paste is possible exactly where the selection is editable: in a text
    // field or editable content. Anywhere else the keys do nothing, so as
    // not to undo typing in a field the player has left.
    WebKitEditorState* state = webkit_web_view_get_editor_state(view);
    if (!state || !webkit_editor_state_is_paste_available(state))
        return FALSE;
    webkit_web_view_execute_editing_command(view, command);
    return TRUE;
}

} // namespace

void HandleUndoKeys(WebKitWebView* view) {
    g_signal_connect_after(view, "key-press-event", G_CALLBACK(&OnUnhandledKey), nullptr);
}
