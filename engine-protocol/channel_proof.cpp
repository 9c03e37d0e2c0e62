#include "channel_proof.h"

#include "engine_protocol.h"

namespace engine {

bool IsChallenge(std::string_view text) {
    if (text.size() != 2 * kChallengeBytes)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

std::string ProofOf(const Hashes& hashes, Prover prover, std::string_view token,
                    std::string_view engineChallenge, std::string_view controlChallenge) {
    // Each piece has a fixed shape or ends at a space, so no two different
    // sets of pieces make the same message.
    std::string message = prover == Prover::kEngine ? "engine " : "control ";
    message.append(engineChallenge).append(" ").append(controlChallenge);
    Digest proof{};
    if (!hashes.KeyedHash(token, message, proof))
        return {};
    std::string text = HexText(proof.data(), proof.size());
    Wipe(proof.data(), proof.size());
    return text;
}

bool ProofHolds(const Hashes& hashes, Prover prover, std::string_view token,
                std::string_view engineChallenge, std::string_view controlChallenge,
                std::string_view presented) {
    if (token.empty() || !IsChallenge(engineChallenge) || !IsChallenge(controlChallenge))
        return false;
    // An empty proof (the hash failed) equals nothing.
    return TokensEqual(ProofOf(hashes, prover, token, engineChallenge, controlChallenge),
                       presented);
}

} // namespace engine
