// First-occurrence substring search over multibyte text, free of any
// platform header so that it builds and is tested natively.
#pragma once

#include <cstddef>

namespace mbcs {

// Tells whether a byte opens a two-byte character in the text's code page.
using LeadBytePredicate = bool (*)(unsigned char byte);

// Lead bytes of code page 936: 0x81 to 0xFE.
bool IsCp936LeadByte(unsigned char byte);

// Byte index of the first occurrence of `needle` in `haystack`, or -1.
// A match never begins on the trail byte of a two-byte character; the
// comparison is byte for byte and so case-sensitive. An empty needle is
// found at 0.
std::ptrdiff_t FindFirst(const char* haystack, std::size_t haystackLength, const char* needle,
                         std::size_t needleLength, LeadBytePredicate isLeadByte);

} // namespace mbcs
