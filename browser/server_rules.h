// Whether a text from the portal's browser names a game server, free of any
// platform header so that it builds and is tested natively.
//
// Texts arrive as the browser views hand them over: narrow code page 936
// bytes. A word counts only when its first occurrence starts past the first
// byte; a text that opens with the word names nothing, even if the word
// comes again further on.
#pragma once

#include <string_view>

namespace server_rules {

// Whether the first occurrence of `word` in `text` starts at a byte index
// greater than 0. Case-sensitive; a match never starts on a trail byte.
bool FoundPastFirstByte(std::string_view text, std::string_view word);

// A completed navigation (of the page or a frame) picks a server.
bool CompletedUrlNamesServer(std::string_view url);

// A new-window request picks a server, judged on the status text the
// browser last reported: links to a server may carry only "server".
bool StatusTextNamesServer(std::string_view text);

} // namespace server_rules
