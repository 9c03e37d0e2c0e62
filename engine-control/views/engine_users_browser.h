// Opening a page's new window in the user's own browser.
#pragma once

#include <string>

// Starts the user's browser on `url` (UTF-8) without holding the caller: the
// shell can take seconds to do it, and this thread runs the program's
// windows. The engine reports one new window per press of the player's;
// whatever gets past that still starts the browser at most once a second,
// and never while the last start is under way.
void LaunchUsersBrowser(const std::string& url);
