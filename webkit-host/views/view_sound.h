// How the pages of a view may sound: every view is made with the program's
// policy for playing without a click, and the control may mute one.
#pragma once

#include <webkit2/webkit2.h>

// A new view of `context` whose pages may start their sound by themselves,
// and use what page_capabilities.h grants, with a floating reference, as
// the toolkit's constructors give one.
WebKitWebView* NewSoundingView(WebKitWebContext* context);
// The same, drawn by the renderer of `neighbour` (of its context) as long as
// that runs. Its settings, scripts and style sheets are its own.
WebKitWebView* NewSoundingViewBeside(WebKitWebView* neighbour);

// The page of `view` is not heard while `muted`, whatever it plays; it goes
// on as before otherwise, and is heard again once no longer muted.
void MuteView(WebKitWebView* view, bool muted);
