// The hashes both ends of the channel prove the launch token with: SHA-256
// and its keyed hash (HMAC-SHA-256). Neither is made here: each end hands
// in its platform's own, well-kept implementation, so that the proof built
// on them stays free of any platform.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace engine {

inline constexpr std::size_t kDigestSize = 32;
using Digest = std::array<unsigned char, kDigestSize>;

class Hashes {
public:
    // The digest of `message`; false when the platform could not make it.
    virtual bool Sha256(std::string_view message, Digest& digest) const = 0;
    // The keyed hash of `message` under `key` (a key of any length); false
    // when the platform could not make it.
    virtual bool KeyedHash(std::string_view key, std::string_view message,
                           Digest& digest) const = 0;

protected:
    ~Hashes() = default;
};

} // namespace engine
