#include "browser/server_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct RuleCase {
    const char* name;
    std::string text;
    bool byNavigation; // a completed navigation to it is handed over
    bool byNewWindow;  // a new-window request with it as status text is handed over
};

class ServerRules : public testing::TestWithParam<RuleCase> {};

TEST_P(ServerRules, NameAServerOnlyPastTheFirstByte) {
    const RuleCase& c = GetParam();
    EXPECT_EQ(server_rules::CompletedUrlNamesServer(c.text), c.byNavigation);
    EXPECT_EQ(server_rules::StatusTextNamesServer(c.text), c.byNewWindow);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ServerRules,
    testing::Values(
        RuleCase{"ServerIdInQuery", "http://h/game?server_id=3", true, true},
        RuleCase{"ServerIdAtSecondByte", "xserver_id", true, true},
        RuleCase{"ServerOnly", "http://h/play?server=3", false, true},
        RuleCase{"ServerAtSecondByte", "?server", false, true},
        RuleCase{"NeitherWord", "http://h/orvikwd?site_id=1", false, false},
        RuleCase{"Empty", "", false, false},
        RuleCase{"ServerIdAtStart", "server_id=1", false, false},
        // Only the first occurrence counts, even when a later one would.
        RuleCase{"ServerIdAgainAfterStart", "server_id=1&server_id=2", false, false},
        RuleCase{"ServerAgainAfterServerIdAtStart", "server_id=1&server=2", false, false},
        // "server" first at 0, yet "server_id" first past it: handed over.
        RuleCase{"ServerAtStartServerIdLater", "server=1&server_id=2", true, true},
        RuleCase{"CapitalS", "http://h/?Server_id=1", false, false},
        RuleCase{"CapitalI", "http://h/?server_Id=1", false, true},
        RuleCase{"AllCapitalsThenServer", "http://h/?SERVER_ID=1&server=2", false, true},
        // A whole double-byte character before the word leaves it intact.
        RuleCase{"DoubleByteCharacterBefore", "\xB7\xFEserver_id=1", true, true},
        RuleCase{"DoubleByteCharacterBeforeServer", "\xD1\xA1server", false, true},
        // A lead byte swallows the 's' as its trail byte: no word starts there.
        RuleCase{"LeadByteEatsTheS", "\xB7server_id=1", false, false},
        RuleCase{"LeadByteEatsTheSThenRealOne", "\xB7server_id=1&server_id=2", true, true},
        // A lone lead byte at the very end is no character to step over.
        RuleCase{"LeadByteAtTheEnd", "http://h/?server_id=1\xB7", true, true},
        RuleCase{"OnlyLeadByteAtTheEnd", "http://h/?x=\xB7", false, false}),
    [](const testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

TEST(ServerRulesWord, CountsOnlyAFirstOccurrencePastByteZero) {
    EXPECT_TRUE(server_rules::FoundPastFirstByte("ab", "b"));
    EXPECT_FALSE(server_rules::FoundPastFirstByte("ab", "a"));
    EXPECT_FALSE(server_rules::FoundPastFirstByte("aba", "a"));
    EXPECT_FALSE(server_rules::FoundPastFirstByte("ab", "c"));
    // The text's length counts, not a terminating zero.
    EXPECT_TRUE(server_rules::FoundPastFirstByte(std::string("a\0b", 3), "b"));
}

} // namespace
