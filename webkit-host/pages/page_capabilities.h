// What a view's pages may use beyond the engine's defaults, as a browser
// lets a page use it: the storage manager's estimate and persistence, and
// the screen kept awake while the page shows.
#pragma once

#include <webkit2/webkit2.h>

// Gives the pages of `view` these, from their next document on; for every
// web view the engine makes, before its first page.
void GrantPageCapabilities(WebKitWebView* view);
