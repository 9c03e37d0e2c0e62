// The proof and its hashes in the engine's end: GLib's.
#include "tests/common/hashes_tests.h"
#include "webkit-host/channel/glib_hashes.h"

namespace {

const GlibHashes kGlibHashes;
INSTANTIATE_TEST_SUITE_P(Glib, HashesTest, testing::Values(&kGlibHashes));

// A platform whose library could not make the hash.
class FailingHashes final : public engine::Hashes {
public:
    bool Sha256(std::string_view, engine::Digest&) const override { return false; }
    bool KeyedHash(std::string_view, std::string_view, engine::Digest&) const override {
        return false;
    }
};

const std::string kToken(64, 'f');
// Both challenges are 64 upper-case hex digits and differ from each other, so that swapping them
// is a real change.
const std::string kEngineChallenge = std::string(63, 'A') + "1";
const std::string kControlChallenge = std::string(63, 'B') + "2";

// Without a hash there is no proof, and nothing, an empty proof least of
// all, passes for one.
TEST(ChannelProof, AHashThatFailsProvesNothing) {
    const FailingHashes failing;
    EXPECT_EQ(engine::ProofOf(failing, engine::Prover::kEngine, kToken, kEngineChallenge,
                              kControlChallenge),
              "");
    EXPECT_FALSE(engine::ProofHolds(failing, engine::Prover::kEngine, kToken, kEngineChallenge,
                                    kControlChallenge, ""));
}

// A challenge is exactly 64 upper-case hex digits. The bad ones are empty, one short, one long, in
// lower case, and of the right length but ending in a letter past F or in a space.
TEST(ChannelProof, OnlyTheShapeOfAChallengeIsOne) {
    EXPECT_TRUE(engine::IsChallenge(kEngineChallenge));
    for (const std::string& bad :
         {std::string(), std::string(63, 'A'), std::string(65, 'A'), std::string(64, 'a'),
          std::string(63, 'A') + "G", std::string(63, 'A') + " "})
        EXPECT_FALSE(engine::IsChallenge(bad)) << bad;
}

} // namespace
