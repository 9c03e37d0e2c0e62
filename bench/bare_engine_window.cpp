// The page engine's floor: a bare native window of the same engine, with
// the settings the program's engine draws with (software drawing), showing
// one page at the top left corner of the screen, with no window manager's
// frame. Ends when it is killed.
//
//   bare_engine_window URL WIDTH HEIGHT
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: bare_engine_window URL WIDTH HEIGHT\n");
        return 2;
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    gtk_window_set_default_size(GTK_WINDOW(window), std::atoi(argv[2]), std::atoi(argv[3]));
    WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(view, argv[1]);
    gtk_main();
    return 0;
}
