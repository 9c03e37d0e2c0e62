// The keyed hash both ends of the channel prove the launch token with: a
// 256-bit digest and the keyed hash built on it. Plain data in, plain data
// out; no platform header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace engine {

inline constexpr std::size_t kDigestSize = 32;
using Digest = std::array<unsigned char, kDigestSize>;

// The digest of a message fed in pieces.
class Sha256 {
public:
    Sha256();
    void Update(const void* data, std::size_t size);
    void Update(std::string_view text) { Update(text.data(), text.size()); }
    // The digest of everything fed; the object is spent after it.
    Digest Finish();

private:
    void Compress(const unsigned char* block);

    std::array<std::uint32_t, 8> m_state;
    std::array<unsigned char, 64> m_block{};
    std::size_t m_filled = 0;
    std::uint64_t m_length = 0; // bytes fed
};

// Overwrites `size` bytes at `data` in a way no optimiser drops.
void Wipe(void* data, std::size_t size);

Digest Sha256Of(std::string_view message);
// The keyed hash of `message` under `key` (a key of any length).
Digest KeyedHash(std::string_view key, std::string_view message);

} // namespace engine
