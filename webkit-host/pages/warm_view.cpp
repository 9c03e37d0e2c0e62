#include "warm_view.h"

#include "webkit-host/views/view_sound.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <utility>

WarmView::WarmView(WebKitWebContext* context, WebKitWebsiteDataManager* data)
    : m_view(NewSoundingView(context)) {
    g_object_ref_sink(m_view);
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(m_view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(&WarmView::OnLoadChanged), this);
    g_signal_connect(m_view, "load-failed", G_CALLBACK(&WarmView::OnLoadFailed), this);
    webkit_web_view_load_uri(m_view, "about:blank");
    // Asking for the cookies starts the network process and opens the store.
    webkit_website_data_manager_fetch(data, WEBKIT_WEBSITE_DATA_COOKIES, nullptr,
                                      &WarmView::OnCookiesFetched, nullptr);
}

WarmView::WarmView(WebKitWebContext* context, WebKitWebsiteDataManager* data, std::string portal,
                   guint freshForMs)
    : WarmView(context, data) {
    m_portal = std::move(portal);
    m_freshForMs = freshForMs;
}

WarmView::~WarmView() {
    m_preload.reset();
    if (!m_view)
        return;
    g_signal_handlers_disconnect_by_data(m_view, this);
    gtk_widget_destroy(GTK_WIDGET(m_view));
    g_object_unref(m_view);
}

void WarmView::WhenDone(std::function<void()> done) {
    if (m_done)
        done();
    else
        m_onDone = std::move(done);
}

WebKitWebView* WarmView::Take() {
    if (!m_warm || !m_view)
        return nullptr;
    g_signal_handlers_disconnect_by_data(m_view, this);
    return std::exchange(m_view, nullptr);
}

void WarmView::Done() {
    if (std::exchange(m_done, true))
        return;
    if (m_onDone)
        std::exchange(m_onDone, nullptr)();
}

void WarmView::OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WarmView*>(data);
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    if (self->m_warm)
        return;
    self->m_warm = true;
    // The portal goes into the view once its renderer runs.
    if (!self->m_portal.empty())
        self->m_preload =
            std::make_unique<PortalPreload>(self->m_view, self->m_portal, self->m_freshForMs);
    self->Done();
}

gboolean WarmView::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error,
                                gpointer data) {
    // The preload's loads are the preload's.
    if (static_cast<WarmView*>(data)->m_warm)
        return FALSE;
    // The views make renderers of their own then.
    std::fprintf(stderr, "webkit-host: the warm-up load failed: %s\n", error->message);
    static_cast<WarmView*>(data)->Done();
    return TRUE;
}

void WarmView::OnCookiesFetched(GObject* manager, GAsyncResult* result, gpointer) {
    GList* cookies = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager),
                                                              result, nullptr);
    g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
}
