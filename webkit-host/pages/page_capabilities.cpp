#include "page_capabilities.h"

#include <cstring>

namespace {

// The engine has them, switched off: without them `navigator.storage` has
// no estimate() and no persist(), and a game that sizes its cache by them
// or asks to keep it stops there.
constexpr const char* kStorageFeatures[] = {"StorageAPI", "StorageAPIEstimate"};

void EnableStorageManager(WebKitSettings* settings) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        for (const char* wanted : kStorageFeatures) {
            if (std::strcmp(webkit_feature_get_identifier(feature), wanted) == 0)
                webkit_settings_set_feature_enabled(settings, feature, TRUE);
        }
    }
    webkit_feature_list_unref(features);
}

// A browser grants a visible page the screen's wake lock without asking
// the player, and the engine lets it go by itself when the page is hidden:
// the window minimised or put in the tray hides its view. Left to the
// engine, the query has no answer and the lock is refused.
gboolean OnPermissionQuery(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer) {
    if (std::strcmp(webkit_permission_state_query_get_name(query), "screen-wake-lock") != 0)
        return FALSE;
    webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_GRANTED);
    return TRUE;
}

} // namespace

void GrantPageCapabilities(WebKitWebView* view) {
    EnableStorageManager(webkit_web_view_get_settings(view));
    g_signal_connect(view, "query-permission-state", G_CALLBACK(&OnPermissionQuery), nullptr);
}
