/*
 * Both checks rest on one search for a word's first occurrence that knows code page 936 lead
 * bytes.
 */
#include "server_rules.h"

#include "framework/mbcs_search.h"

namespace server_rules {

bool FoundPastFirstByte(std::string_view text, std::string_view word) {
    return mbcs::FindFirst(text.data(), text.size(), word.data(), word.size(),
                           mbcs::IsCp936LeadByte) > 0;
}

bool CompletedUrlNamesServer(std::string_view url) {
    return FoundPastFirstByte(url, "server_id");
}

bool StatusTextNamesServer(std::string_view text) {
    // The longer word decides only when the text opens with "server": "server?server_id=1" has it
    // at 7.
    return FoundPastFirstByte(text, "server_id") || FoundPastFirstByte(text, "server");
}

} // namespace server_rules
