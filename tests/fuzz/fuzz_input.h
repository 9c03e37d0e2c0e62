// Takes values off the front of a fuzz input. Once the input is used up
// every value is zero and every text empty, so any input decodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace fuzzinput {

class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    std::uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }

    // Little-endian, from as many bytes as are left.
    std::uint32_t U32() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<std::uint32_t>(Byte()) << (8 * i);
        return value;
    }

    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }

    // Up to `length` bytes as text.
    std::string_view Text(std::size_t length) {
        const std::size_t n = length < Left() ? length : Left();
        const std::string_view text(reinterpret_cast<const char*>(m_data) + m_pos, n);
        m_pos += n;
        return text;
    }

    std::string_view Rest() { return Text(Left()); }
    std::size_t Left() const { return m_size - m_pos; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

} // namespace fuzzinput

// Ends the enclosing check with false, saying which condition failed: a
// fuzzer's crash report then names the broken invariant.
#define TK_REQUIRE(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: %s does not hold\n", __FILE__, __LINE__, #condition);     \
            return false;                                                                          \
        }                                                                                          \
    } while (false)
