// Fuzz entry of the server test and the multibyte search under it. The
// first byte gives the length of a word (0 to 15) that follows it; the rest
// is the text, code page 936 bytes or anything else. Each answer is checked
// against a plain search over the text's character starts.
#include "tests/fuzz/fuzz_entry.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_properties.h"

#include "browser/server_rules.h"
#include "framework/mbcs_search.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// Where characters start: a byte from 0x81 to 0xFE opens a two-byte
// character unless it is the text's last byte.
std::vector<std::size_t> CharacterStarts(std::string_view text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size();) {
        starts.push_back(i);
        const auto byte = static_cast<unsigned char>(text[i]);
        i += (byte >= 0x81 && byte <= 0xFE && i + 1 < text.size()) ? 2 : 1;
    }
    return starts;
}

std::ptrdiff_t ReferenceFindFirst(std::string_view text, std::string_view word) {
    if (word.empty())
        return 0;
    for (const std::size_t start : CharacterStarts(text)) {
        if (text.substr(start, word.size()) == word)
            return static_cast<std::ptrdiff_t>(start);
    }
    return -1;
}

bool ReferenceFoundPastFirstByte(std::string_view text, std::string_view word) {
    return ReferenceFindFirst(text, word) > 0;
}

bool NoLeadBytes(unsigned char) {
    return false;
}

// A copy in a block of exactly its size, so that reading past its end is
// caught rather than running into the neighbouring bytes of the input.
struct ExactCopy {
    explicit ExactCopy(std::string_view text)
        : bytes(std::make_unique<char[]>(text.size())), size(text.size()) {
        if (size)
            std::memcpy(bytes.get(), text.data(), size);
    }
    std::string_view View() const { return {bytes.get(), size}; }
    std::unique_ptr<char[]> bytes;
    std::size_t size;
};

} // namespace

bool ServerRulesPropertiesHold(const std::uint8_t* data, std::size_t size) {
    fuzzinput::ByteReader input(data, size);
    const ExactCopy wordCopy(input.Text(input.Byte() % 16));
    const ExactCopy textCopy(input.Rest());
    const std::string_view word = wordCopy.View();
    const std::string_view text = textCopy.View();

    const std::ptrdiff_t found =
        mbcs::FindFirst(text.data(), text.size(), word.data(), word.size(), mbcs::IsCp936LeadByte);
    TK_REQUIRE(found == ReferenceFindFirst(text, word));
    // Without lead bytes every byte starts a character: a plain byte search.
    const std::ptrdiff_t plain =
        mbcs::FindFirst(text.data(), text.size(), word.data(), word.size(), NoLeadBytes);
    const std::size_t expected = text.find(word);
    TK_REQUIRE(plain ==
               (expected == std::string_view::npos ? -1 : static_cast<std::ptrdiff_t>(expected)));
    // A character match is a byte match, never before the first byte match.
    TK_REQUIRE(found == -1 || plain != -1);
    TK_REQUIRE(found == -1 || found >= plain);

    TK_REQUIRE(server_rules::FoundPastFirstByte(text, word) ==
               ReferenceFoundPastFirstByte(text, word));
    const bool id = ReferenceFoundPastFirstByte(text, "server_id");
    TK_REQUIRE(server_rules::CompletedUrlNamesServer(text) == id);
    TK_REQUIRE(server_rules::StatusTextNamesServer(text) ==
               (id || ReferenceFoundPastFirstByte(text, "server")));
    return true;
}

TK_FUZZ_ENTRY(ServerRulesPropertiesHold)
