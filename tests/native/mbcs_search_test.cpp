/*
 * Checks a substring search that steps over whole double-byte characters, and the code page 936
 * lead-byte range which that stepping rests on. Each row pairs a text and a word with the byte
 * offset that CString::Find must give, or -1 when the word isn't there.
 */
#include "framework/cstring.h"
#include "framework/mbcs_search.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct FindCase {
    const char* text;
    const char* word;
    int expected;
};

class CStringFind : public testing::TestWithParam<FindCase> {};

TEST_P(CStringFind, GivesTheFirstOccurrence) {
    const FindCase& c = GetParam();
    EXPECT_EQ(CString(c.text).Find(c.word), c.expected) << c.text << " / " << c.word;
}

// Offsets count bytes, not characters: in the 0xB7 row the first character fills bytes 0 and 1, so
// the word is found at 2. An empty word matches at 0.
INSTANTIATE_TEST_SUITE_P(Cases, CStringFind,
                         testing::Values(FindCase{"http://h/game?server_id=3", "server_id", 14},
                                         FindCase{"server_id=1&server_id=2", "server_id", 0},
                                         FindCase{"no match here", "server", -1},
                                         FindCase{"Server_ID=3", "server_id", -1}, // case-sensitive
                                         FindCase{"abc", "", 0}, FindCase{"", "x", -1},
                                         FindCase{"ab", "abc", -1},
                                         // 0xB7 0x73 is one character whose trail byte is 's':
                                         // the match starts only at the real "server".
                                         FindCase{"\xB7sserverX", "server", 2},
                                         FindCase{"\xB7s", "s", -1},
                                         // A lead byte at the very end stands alone.
                                         FindCase{"ab\xB7", "\xB7", 2}));

// Lead bytes run from 0x81 to 0xFE inclusive, so each end is tested along with its neighbour just
// outside.
TEST(Cp936LeadBytes, CoverTheDoubleByteRange) {
    EXPECT_FALSE(mbcs::IsCp936LeadByte(0x80));
    EXPECT_TRUE(mbcs::IsCp936LeadByte(0x81));
    EXPECT_TRUE(mbcs::IsCp936LeadByte(0xFE));
    EXPECT_FALSE(mbcs::IsCp936LeadByte(0xFF));
    EXPECT_FALSE(mbcs::IsCp936LeadByte('s'));
}

} // namespace
