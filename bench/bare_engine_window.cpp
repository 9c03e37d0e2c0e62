// The page engine's floor: a bare native window of the same engine, with
// the settings the program's engine draws with (software drawing), showing
// one page at the top left corner of the screen, with no window manager's
// frame. Ends when it is killed. POLICY, to measure other ways of drawing:
// never (the engine's, the default), always or on-demand, WebKit's
// hardware acceleration policies; compositing is switched off for the
// whole process with never, as the engine does.
//
//   bare_engine_window URL WIDTH HEIGHT [POLICY]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool ParsePolicy(const char* name, WebKitHardwareAccelerationPolicy& policy) {
    if (std::strcmp(name, "never") == 0)
        policy = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    else if (std::strcmp(name, "always") == 0)
        policy = WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
    else if (std::strcmp(name, "on-demand") == 0)
        policy = WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
    else
        return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    WebKitHardwareAccelerationPolicy policy = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    if ((argc != 4 && argc != 5) || (argc == 5 && !ParsePolicy(argv[4], policy))) {
        std::fprintf(stderr, "usage: bare_engine_window URL WIDTH HEIGHT [POLICY]\n");
        return 2;
    }
    if (policy == WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER)
        setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    gtk_window_set_default_size(GTK_WINDOW(window), std::atoi(argv[2]), std::atoi(argv[3]));
    WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view), policy);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(view, argv[1]);
    gtk_main();
    return 0;
}
