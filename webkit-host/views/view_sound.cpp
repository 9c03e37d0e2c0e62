#include "view_sound.h"

#include "webkit-host/pages/page_capabilities.h"

namespace {

// Only the operator's pages are ever shown, and a game plays its music and
// sounds as soon as it starts: the click that picked it was made in the
// portal, another view, which this one never hears of. The platform's
// control never asked for a click either. The engine's own default would
// hold every sound until the player clicks in the page.
WebKitWebsitePolicies* PlayWithoutAClick() {
    return webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
}

} // namespace

WebKitWebView* NewSoundingView(WebKitWebContext* context) {
    WebKitWebsitePolicies* policies = PlayWithoutAClick();
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "website-policies", policies, nullptr));
    g_object_unref(policies);
    GrantPageCapabilities(view);
    return view;
}

WebKitWebView* NewSoundingViewBeside(WebKitWebView* neighbour) {
    // A related view would otherwise share the neighbour's settings and
    // content too: its full-screen permission, its style sheets, its
    // handlers of the pages' messages.
    WebKitWebsitePolicies* policies = PlayWithoutAClick();
    WebKitSettings* settings = webkit_settings_new();
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", neighbour,
                                              "settings", settings, "user-content-manager", content,
                                              "website-policies", policies, nullptr));
    g_object_unref(content);
    g_object_unref(settings);
    g_object_unref(policies);
    GrantPageCapabilities(view);
    return view;
}

void MuteView(WebKitWebView* view, bool muted) {
    if (webkit_web_view_get_is_muted(view) != static_cast<gboolean>(muted))
        webkit_web_view_set_is_muted(view, muted);
}
