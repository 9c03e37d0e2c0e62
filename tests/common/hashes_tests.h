// The tests every implementation of the channel's hashes passes: the
// published vectors of SHA-256 and of its keyed hash, and the proof built
// on them. Each test program that includes this instantiates the suite
// with its platform's hashes:
//   INSTANTIATE_TEST_SUITE_P(Platform, HashesTest, testing::Values(&hashes));
#pragma once

#include "engine-protocol/channel_proof.h"
#include "engine-protocol/engine_protocol.h"
#include "engine-protocol/keyed_hash.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

class HashesTest : public testing::TestWithParam<const engine::Hashes*> {
protected:
    const engine::Hashes& Hashes() const { return *GetParam(); }

    static std::string Hex(const engine::Digest& digest) {
        std::string text = engine::HexText(digest.data(), digest.size());
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

    static std::string Bytes(std::size_t count, unsigned char byte) {
        return std::string(count, static_cast<char>(byte));
    }

    static inline const std::string kToken = std::string(64, 'f');
    static inline const std::string kEngineChallenge = std::string(63, 'A') + "1";
    static inline const std::string kControlChallenge = std::string(63, 'B') + "2";
};

// The published examples: the short and two-block messages, the empty one,
// and a million bytes, which crosses many blocks.
TEST_P(HashesTest, DigestsMatchThePublishedVectors) {
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.substr(0, 16));
        engine::Digest digest{};
        ASSERT_TRUE(Hashes().Sha256(c.message, digest));
        EXPECT_EQ(Hex(digest), c.digest);
    }
}

// Short and long keys (hashed first), short and long messages, a key of
// exactly one block (the launch token's length).
TEST_P(HashesTest, KeyedHashesMatchThePublishedVectors) {
    const std::string counting = [] {
        std::string key;
        for (int i = 1; i <= 25; ++i)
            key += static_cast<char>(i);
        return key;
    }();
    const struct {
        std::string key;
        std::string message;
        const char* hash; // a prefix of it where the vector is truncated
    } cases[] = {
        {Bytes(20, 0x0b), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {Bytes(20, 0xaa), Bytes(50, 0xdd),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {counting, Bytes(50, 0xcd),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {Bytes(20, 0x0c), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
        {Bytes(131, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {Bytes(131, 0xaa),
         "This is a test using a larger than block-size key and a larger than block-size data. "
         "The key needs to be hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        engine::Digest digest{};
        ASSERT_TRUE(Hashes().KeyedHash(c.key, c.message, digest));
        const std::string hash = Hex(digest);
        EXPECT_EQ(hash.substr(0, std::string(c.hash).size()), c.hash);
    }
}

// One proof pinned, so that both ends' hashes make the same proof of the
// same token on the same connection.
TEST_P(HashesTest, BothEndsMakeTheSameProof) {
    EXPECT_EQ(engine::ProofOf(Hashes(), engine::Prover::kEngine, kToken, kEngineChallenge,
                              kControlChallenge),
              "A8C7BEF696EB194623AB468E4F2C1EE87E60FAFC676F58EFD0747795DE27F2F3");
}

// A proof holds for the one end, token and pair of challenges it was made
// for, and for nothing else: not the other end's (no reflection), not
// another connection's, not for challenges of a shape never made.
TEST_P(HashesTest, AProofHoldsOnlyForItsEndTokenAndChallenges) {
    using engine::Prover;
    const std::string proof =
        engine::ProofOf(Hashes(), Prover::kEngine, kToken, kEngineChallenge, kControlChallenge);
    EXPECT_EQ(proof.size(), 64u);
    EXPECT_EQ(proof.find(kToken), std::string::npos);
    EXPECT_TRUE(engine::ProofHolds(Hashes(), Prover::kEngine, kToken, kEngineChallenge,
                                   kControlChallenge, proof));
    const std::string other = std::string(64, 'C');
    const struct {
        const char* name;
        Prover prover;
        std::string token, engineChallenge, controlChallenge;
    } refused[] = {
        {"the other end's", Prover::kControl, kToken, kEngineChallenge, kControlChallenge},
        {"another token", Prover::kEngine, std::string(64, 'e'), kEngineChallenge,
         kControlChallenge},
        {"no token", Prover::kEngine, "", kEngineChallenge, kControlChallenge},
        {"another engine challenge", Prover::kEngine, kToken, other, kControlChallenge},
        {"another control challenge", Prover::kEngine, kToken, kEngineChallenge, other},
        {"challenges swapped", Prover::kEngine, kToken, kControlChallenge, kEngineChallenge},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(engine::ProofHolds(Hashes(), r.prover, r.token, r.engineChallenge,
                                        r.controlChallenge, proof));
    }
    EXPECT_FALSE(engine::ProofHolds(Hashes(), Prover::kEngine, kToken, kEngineChallenge,
                                    kControlChallenge, proof.substr(1)));
}
