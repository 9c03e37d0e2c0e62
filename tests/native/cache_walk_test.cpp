#include "browser/cache_walk.h"
#include "tests/native/fake_url_cache.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace {

using fakecache::CountingAllocator;
using fakecache::Entry;
using fakecache::FakeUrlCache;
using Lines = std::vector<std::string>;
using Sizes = std::vector<std::size_t>;
using Urls = std::set<std::string>;

constexpr std::uint32_t kCookie = cachewalk::kCookieEntryBit;
// A cookie's type as the platform marks it: other bits beside the cookie bit.
constexpr std::uint32_t kCookieAndMore = kCookie | 0x1;
constexpr std::uint32_t kAccessDenied = 5;

struct WalkCase {
    const char* name;
    std::vector<Entry> entries;
    int failFind; // the find (counted from 1) that fails with kAccessDenied; 0 for none
    bool expected;
    Lines calls;
    Sizes allocations;
    Urls left;
};

class PurgeWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(PurgeWalk, DeletesWhatItShouldInOrderWithOneBuffer) {
    const WalkCase& c = GetParam();
    CountingAllocator allocator;
    FakeUrlCache cache(c.entries, allocator);
    if (c.failFind != 0)
        cache.FailFind(c.failFind, kAccessDenied);

    EXPECT_EQ(cachewalk::PurgeNonCookieEntries(cache, allocator), c.expected);

    EXPECT_EQ(cache.log, c.calls);
    EXPECT_EQ(allocator.sizes, c.allocations);
    EXPECT_EQ(allocator.LiveBlocks(), 0u) << "the buffer is freed";
    EXPECT_EQ(allocator.frees, static_cast<int>(c.allocations.size()));
    EXPECT_EQ(cache.stored, c.left);
    EXPECT_FALSE(cache.IsOpen()) << "an opened enumeration is closed";
    EXPECT_TRUE(cache.errors.empty()) << cache.errors.front();
    EXPECT_TRUE(allocator.errors.empty()) << allocator.errors.front();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PurgeWalk,
    testing::Values(
        // Nothing opens, so nothing is closed; the first buffer still comes and goes.
        WalkCase{"EmptyCache", {}, 0, true, {"first 4096"}, {4096}, {}},
        WalkCase{"OrdinaryEntriesGoCookiesStay",
                 {{"http://a/", 0}, {"Cookie:p@h/", kCookieAndMore}, {"http://b/", 0}},
                 0,
                 true,
                 {"first 4096", "delete http://a/", "next 4096", "next 4096", "delete http://b/",
                  "next 4096", "close"},
                 {4096},
                 {"Cookie:p@h/"}},
        WalkCase{"OnlyCookiesAreListedAndKept",
                 {{"Cookie:p@h/", kCookie}, {"Cookie:q@h/", kCookieAndMore}},
                 0,
                 true,
                 {"first 4096", "next 4096", "next 4096", "close"},
                 {4096},
                 {"Cookie:p@h/", "Cookie:q@h/"}},
        // The entry that did not fit comes from find first again, into a
        // buffer of exactly its size, which then serves the rest of the run.
        WalkCase{"FirstEntryTooLarge",
                 {{"http://big/", 0, 5000}, {"http://small/", 0}},
                 0,
                 true,
                 {"first 4096", "first 5000", "delete http://big/", "next 5000",
                  "delete http://small/", "next 5000", "close"},
                 {4096, 5000},
                 {}},
        // A later entry that does not fit is asked for again with find next;
        // a smaller entry after it does not shrink the buffer, and an even
        // larger one grows it once more.
        WalkCase{"LaterEntriesTooLarge",
                 {{"http://a/", 0},
                  {"http://big/", 0, 6000},
                  {"http://small/", 0},
                  {"http://bigger/", 0, 9000},
                  {"Cookie:p@h/", kCookie, 7000}},
                 0,
                 true,
                 {"first 4096", "delete http://a/", "next 4096", "next 6000", "delete http://big/",
                  "next 6000", "delete http://small/", "next 6000", "next 9000",
                  "delete http://bigger/", "next 9000", "next 9000", "close"},
                 {4096, 6000, 9000},
                 {"Cookie:p@h/"}},
        // An entry in use stays, and the walk goes on regardless.
        WalkCase{"FailedDeletionDoesNotStopTheWalk",
                 {{"http://busy/", 0, 0, true}, {"http://b/", 0}},
                 0,
                 true,
                 {"first 4096", "delete http://busy/", "next 4096", "delete http://b/", "next 4096",
                  "close"},
                 {4096},
                 {"http://busy/"}},
        // Entries deleted before the failure stay deleted; the rest is untouched.
        WalkCase{"FailureMidWalkStops",
                 {{"http://a/", 0}, {"http://b/", 0}, {"http://c/", 0}},
                 3,
                 false,
                 {"first 4096", "delete http://a/", "next 4096", "delete http://b/", "next 4096",
                  "close"},
                 {4096},
                 {"http://c/"}},
        WalkCase{"FailureRightAfterGrowingStops",
                 {{"http://a/", 0}, {"http://big/", 0, 5000}},
                 3,
                 false,
                 {"first 4096", "delete http://a/", "next 4096", "next 5000", "close"},
                 {4096, 5000},
                 {"http://big/"}},
        WalkCase{"FailureOfFindFirstOpensNothing",
                 {{"http://a/", 0}},
                 1,
                 false,
                 {"first 4096"},
                 {4096},
                 {"http://a/"}}),
    [](const testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

TEST(PurgeWalk, StopsWhenNoBufferLargeEnoughCanBeHad) {
    CountingAllocator allocator;
    allocator.RefuseAbove(1 << 20);
    FakeUrlCache cache({{"http://a/", 0}, {"http://huge/", 0, 1u << 30}, {"http://c/", 0}},
                       allocator);

    EXPECT_FALSE(cachewalk::PurgeNonCookieEntries(cache, allocator));

    EXPECT_EQ(cache.log, (Lines{"first 4096", "delete http://a/", "next 4096", "close"}));
    EXPECT_EQ(allocator.sizes, (Sizes{4096}));
    EXPECT_EQ(allocator.LiveBlocks(), 0u);
    EXPECT_EQ(cache.stored, (Urls{"http://huge/", "http://c/"}));
    EXPECT_TRUE(cache.errors.empty()) << cache.errors.front();
}

// Growing to what such a cache asks for would repeat the failing call for
// ever, or shrink the buffer below the record the cache writes into it.
class PurgeWalkNoLargerBuffer : public testing::TestWithParam<std::uint32_t> {};

TEST_P(PurgeWalkNoLargerBuffer, StopsWhenTheCacheAsksForNoMoreRoomThanItHad) {
    CountingAllocator allocator;
    FakeUrlCache cache({{"http://a/", 0}, {"http://b/", 0}}, allocator);
    cache.AskForRoom(2, GetParam());

    EXPECT_FALSE(cachewalk::PurgeNonCookieEntries(cache, allocator));

    EXPECT_EQ(cache.log, (Lines{"first 4096", "delete http://a/", "next 4096", "close"}));
    EXPECT_EQ(allocator.sizes, (Sizes{4096}));
    EXPECT_EQ(allocator.LiveBlocks(), 0u);
    EXPECT_EQ(cache.stored, (Urls{"http://b/"}));
    EXPECT_TRUE(cache.errors.empty()) << cache.errors.front();
}

INSTANTIATE_TEST_SUITE_P(AskedSizes, PurgeWalkNoLargerBuffer, testing::Values(4096u, 1536u, 0u));

TEST(PurgeWalk, ManyEntriesShareTheFirstBuffer) {
    std::vector<Entry> entries;
    for (int i = 0; i < 1000; ++i)
        entries.push_back({"http://h/" + std::to_string(i), i % 10 == 0 ? kCookie : 0u});
    CountingAllocator allocator;
    FakeUrlCache cache(entries, allocator, false);

    EXPECT_TRUE(cachewalk::PurgeNonCookieEntries(cache, allocator));

    EXPECT_EQ(allocator.sizes, (Sizes{4096}));
    EXPECT_EQ(cache.stored.size(), 100u);
    EXPECT_EQ(cache.closes, 1);
    EXPECT_TRUE(cache.errors.empty()) << cache.errors.front();
}

} // namespace
