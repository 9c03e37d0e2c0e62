// The document mode of the platform's browser control. Left alone, the
// control draws every page of a program in a compatibility mode from long
// ago, without canvas, sockets or most of what a game page uses; a value
// named after the program's executable in the user's own settings asks it
// for a newer one.
#pragma once

#include <windows.h>

#include <string>

// The per-program settings key of the control's document mode, under the
// user's own part of the registry.
inline constexpr char kDocumentModeKey[] =
    "Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";

// The value that asks for the newest standards mode of a control whose
// version strings are `serviceVersion` (the true one, where present) and
// `version` (which newer controls keep at "9.1x"). Unknown versions get the
// newest mode there is.
DWORD NewestDocumentMode(const std::string& serviceVersion, const std::string& version);

// Sets the newest document mode the installed control offers for this
// program's executable, by its file name, and for nothing else. False when
// the setting could not be written.
bool UseNewestDocumentMode();
