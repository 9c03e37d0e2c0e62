// Where the engine keeps the program's browsing profile: the cookies that
// outlive the program and the disk cache, in the user's own data and cache
// folders, in a folder named after the program and readable by that user
// only.
#pragma once

#include <string>

// The program's name, as its profile folders and the engine's process are
// named.
inline constexpr char kProgramName[] = "TavemoKelvarn";

struct ProfileFolders {
    std::string data;  // $XDG_DATA_HOME or ~/.local/share, then the program's name
    std::string cache; // $XDG_CACHE_HOME or ~/.cache, then the program's name
};

// The profile's folders, each made if missing and kept at mode 0700 (a
// folder left readable by others is narrowed). False, with the reason, when
// one cannot be made or is not the user's own folder.
bool MakeProfileFolders(ProfileFolders& folders, std::string& error);
