#include "mbcs_search.h"

#include <cstring>

namespace mbcs {

bool IsCp936LeadByte(unsigned char byte) {
    return byte >= 0x81 && byte <= 0xFE;
}

std::ptrdiff_t FindFirst(const char* haystack, std::size_t haystackLength, const char* needle,
                         std::size_t needleLength, LeadBytePredicate isLeadByte) {
    if (needleLength == 0)
        return 0;
    std::size_t i = 0;
    while (i + needleLength <= haystackLength) {
        if (std::memcmp(haystack + i, needle, needleLength) == 0)
            return static_cast<std::ptrdiff_t>(i);
        // Step over whole characters so that a trail byte is never a start.
        const bool lead = isLeadByte(static_cast<unsigned char>(haystack[i]));
        i += (lead && i + 1 < haystackLength) ? 2 : 1;
    }
    return -1;
}

} // namespace mbcs
