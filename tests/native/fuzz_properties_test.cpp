// The fuzz targets' invariants as ordinary tests: each target over random
// inputs and over every seed committed for it, so that an input a fuzzer
// once broke a core with stays fixed.
#include "tests/fuzz/fuzz_properties.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

struct FuzzTarget {
    const char* name;
    bool (*propertiesHold)(const std::uint8_t*, std::size_t);
    // Inclusive bound: the random test draws lengths from 0 up to this value.
    std::size_t longestRandomInput;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it, a
// failure would show the struct's raw bytes.
void PrintTo(const FuzzTarget& target, std::ostream* out) {
    *out << target.name;
}

std::string TargetName(const testing::TestParamInfo<FuzzTarget>& info) {
    return info.param.name;
}

constexpr FuzzTarget kMaskRuns{"mask_runs", MaskRunsPropertiesHold, 4000};
constexpr FuzzTarget kEngineProtocol{"engine_protocol", EngineProtocolPropertiesHold, 600};
constexpr FuzzTarget kServerRules{"server_rules", ServerRulesPropertiesHold, 200};
constexpr FuzzTarget kCacheWalk{"cache_walk", CacheWalkPropertiesHold, 300};
constexpr FuzzTarget kGameLayout{"game_layout", GameLayoutPropertiesHold, 48};

class FuzzProperties : public testing::TestWithParam<FuzzTarget> {};
class FuzzSeeds : public testing::TestWithParam<FuzzTarget> {};

TEST_P(FuzzProperties, HoldForRandomInputs) {
    const FuzzTarget& target = GetParam();
    // The fixed seed makes every run draw the same inputs, so the round number in a failure is
    // enough to find the input again.
    std::mt19937 random(20261216);
    for (int round = 0; round < 300; ++round) {
        // The + 1 lets the longest length itself come up: with 48, the remainder runs from 0 to
        // 48, and 0 tries the empty input.
        std::vector<std::uint8_t> input(random() % (target.longestRandomInput + 1));
        for (auto& b : input)
            b = static_cast<std::uint8_t>(random());
        ASSERT_TRUE(target.propertiesHold(input.data(), input.size())) << "round " << round;
    }
}

TEST_P(FuzzSeeds, HoldForEveryCommittedSeed) {
    const FuzzTarget& target = GetParam();
    // The target's name is also its folder's name, so renaming one means renaming the other.
    const std::filesystem::path folder = std::filesystem::path(TK_FUZZ_CORPUS_DIR) / target.name;
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    int seeds = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(file.path(), std::ios::binary);
        const std::vector<std::uint8_t> input{std::istreambuf_iterator<char>(in), {}};
        // EXPECT rather than ASSERT, so one run names each seed that fails instead of stopping at
        // the first.
        EXPECT_TRUE(target.propertiesHold(input.data(), input.size())) << file.path();
        ++seeds;
    }
    // An empty folder would otherwise pass without having checked anything.
    EXPECT_GT(seeds, 0) << "no seeds in " << folder;
}

// The run finder's random images have a test of their own.
INSTANTIATE_TEST_SUITE_P(Targets, FuzzProperties,
                         testing::Values(kEngineProtocol, kServerRules, kCacheWalk, kGameLayout),
                         TargetName);
INSTANTIATE_TEST_SUITE_P(Targets, FuzzSeeds,
                         testing::Values(kMaskRuns, kEngineProtocol, kServerRules, kCacheWalk,
                                         kGameLayout),
                         TargetName);

} // namespace
