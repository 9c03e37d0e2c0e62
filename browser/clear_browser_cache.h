// Empties the system's URL cache of everything but cookies.
#pragma once

#include <windows.h>

// TRUE when every entry was visited, FALSE when the enumeration stopped on a
// failure. Entries that could not be deleted do not change the result.
BOOL ClearBrowserCache();
