/*
 * Computes SHA-256 over data fed in pieces and builds HMAC-SHA-256 on top of it. Update gathers
 * bytes into a 64-byte block and hands each full block to Compress, which folds it into the eight
 * state words. Finish pads through Update as well, so it comes last and only once per object.
 * KeyedHash runs two such hashes, one nested in the other, each begun with a block that KeyBlock
 * derives from the key.
 */
#include "keyed_hash.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

// Round i of Compress adds entry i, so both the values and their order shape every digest.
constexpr std::uint32_t kRounds[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::size_t kBlockSize = 64;

// n must stay within 1 to 31: with 0 the left shift would be by 32, which is undefined for a
// 32-bit value.
std::uint32_t Rotate(std::uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

// Built by shifts so that the result does not depend on the machine's byte order: 01 02 03 04
// gives 0x01020304.
std::uint32_t BigEndian(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// The key padded (or first hashed) to one block, each byte mixed with `pad`.
std::array<unsigned char, kBlockSize> KeyBlock(std::string_view key, unsigned char pad) {
    // Starts as zeros, which is the padding for a key shorter than the block.
    std::array<unsigned char, kBlockSize> block{};
    // A 64-byte key is used as it is; a 65-byte key becomes its 32-byte digest followed by 32
    // zeros.
    if (key.size() > kBlockSize) {
        const Digest shortKey = Sha256Of(key);
        std::memcpy(block.data(), shortKey.data(), shortKey.size());
    } else {
        std::memcpy(block.data(), key.data(), key.size());
    }
    // The zero padding is mixed too, so after a 3-byte key bytes 3 to 63 all equal `pad`.
    for (unsigned char& byte : block)
        byte ^= pad;
    return block;
}

} // namespace

void Wipe(void* data, std::size_t size) {
    // Written through a volatile pointer: the compiler may not drop stores
    // to memory that is about to go.
    volatile auto* bytes = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = 0;
}

Sha256::Sha256()
    : m_state{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
              0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void Sha256::Compress(const unsigned char* block) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = BigEndian(block + 4 * i);
    // Each word needs those 2, 7, 15 and 16 places before it, so the table must be filled upwards.
    // Sums wrap modulo 2^32, as the algorithm requires.
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    std::uint32_t e = m_state[4], f = m_state[5], g = m_state[6], h = m_state[7];
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t t1 = h + (Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25)) +
                                 ((e & f) ^ (~e & g)) + kRounds[i] + w[i];
        const std::uint32_t t2 =
            (Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // The shift runs from h down to a so that each variable takes its neighbour's old value;
        // t1 and t2 were computed before anything moved.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    const std::uint32_t result[8] = {a, b, c, d, e, f, g, h};
    // Added to the old state, not stored over it: this chains each block to all the blocks before
    // it.
    for (int i = 0; i < 8; ++i)
        m_state[i] += result[i];
}

void Sha256::Update(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    m_length += size;
    while (size > 0) {
        // With 60 bytes waiting and 10 arriving, 4 complete the block and the next pass stores the
        // other 6.
        const std::size_t take = std::min(size, kBlockSize - m_filled);
        std::memcpy(m_block.data() + m_filled, bytes, take);
        m_filled += take;
        bytes += take;
        size -= take;
        // A full block is consumed at once, so m_filled is below 64 between calls and `take` is
        // never zero.
        if (m_filled == kBlockSize) {
            Compress(m_block.data());
            m_filled = 0;
        }
    }
}

Digest Sha256::Finish() {
    // Read before padding, because the Update calls below add to m_length too.
    const std::uint64_t bits = m_length * 8;
    const unsigned char one = 0x80;
    Update(&one, 1);
    const unsigned char zero = 0;
    // The marker and zeros must end at byte 56, leaving room for the length. A 3-byte message
    // takes 52 zeros; a 60-byte one takes 3 to finish its block and 56 more in the next.
    while (m_filled != kBlockSize - 8)
        Update(&zero, 1);
    unsigned char length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    // These eight bytes complete the block, so Update runs the last Compress and m_state is final.
    Update(length, sizeof length);
    Digest digest;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<unsigned char>(m_state[i] >> (24 - 8 * j));
    }
    return digest;
}

Digest Sha256Of(std::string_view message) {
    Sha256 hash;
    hash.Update(message);
    return hash.Finish();
}

Digest KeyedHash(std::string_view key, std::string_view message) {
    std::array<unsigned char, kBlockSize> innerKey = KeyBlock(key, 0x36);
    Sha256 inner;
    inner.Update(innerKey.data(), innerKey.size());
    inner.Update(message);
    const Digest innerDigest = inner.Finish();
    std::array<unsigned char, kBlockSize> outerKey = KeyBlock(key, 0x5c);
    Sha256 outer;
    outer.Update(outerKey.data(), outerKey.size());
    outer.Update(innerDigest.data(), innerDigest.size());
    // The key's blocks are as good as the key: nothing of them stays.
    Wipe(innerKey.data(), innerKey.size());
    // The outer hash has already compressed this full block, so Finish no longer needs the array.
    Wipe(outerKey.data(), outerKey.size());
    return outer.Finish();
}

} // namespace engine
