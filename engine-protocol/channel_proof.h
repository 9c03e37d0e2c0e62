// How the two ends of the channel prove the launch token to each other
// without either sending it. The engine opens with a fresh random challenge
// of its own (its hello); the control answers with a challenge of its own
// and its proof over both; the engine checks that proof before it obeys
// anything and answers with its own proof, which the control checks before
// it takes any event. A proof is the keyed hash, under the token, of which
// end gives it and both challenges, so it is worth nothing on another
// connection, nor to the other end, and tells nothing of the token. The
// keyed hash comes from the end that proves or checks (keyed_hash.h).
#pragma once

#include "keyed_hash.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// Random bytes in a challenge; it travels as their hexadecimal text.
inline constexpr std::size_t kChallengeBytes = 32;

// Whether `text` has the shape of a challenge (what HexText makes of
// kChallengeBytes bytes). Anything else is refused before any proof is
// made over it.
bool IsChallenge(std::string_view text);

enum class Prover { kEngine, kControl };

// The proof `prover` gives of knowing `token` on the connection that the
// two challenges opened; empty when `hashes` could not make it.
std::string ProofOf(const Hashes& hashes, Prover prover, std::string_view token,
                    std::string_view engineChallenge, std::string_view controlChallenge);
// Whether `presented` is that proof, compared in a time that does not
// depend on where it differs. An empty token proves nothing.
bool ProofHolds(const Hashes& hashes, Prover prover, std::string_view token,
                std::string_view engineChallenge, std::string_view controlChallenge,
                std::string_view presented);

} // namespace engine
