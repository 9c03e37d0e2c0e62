// Fuzz entry of the cache walk. The input scripts a URL cache: its first
// byte limits how large a block the allocator gives, and each following
// answer is what one find returns: an entry (cookie or not, locked or not,
// small, large or exactly the size offered), "insufficient buffer" with any
// size, the end, or any other error code. An entry that does not fit is
// answered as the platform does, with the size it needs, and is delivered
// by the next find. The cache checks every call against what the walk may
// do; the walk's result is checked against the last answer it got.
#include "tests/fuzz/fuzz_entry.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_properties.h"

#include "browser/cache_walk.h"
#include "tests/native/fake_url_cache.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using cachewalk::kCookieEntryBit;
using cachewalk::kErrorInsufficientBuffer;
using cachewalk::kErrorNoMoreItems;
using fakecache::CountingAllocator;
using fakecache::Record;

// No test block is larger; a larger request is an allocation failure.
constexpr std::size_t kLargestBlock = 1 << 16;

struct ScriptedEntry {
    std::string url;
    std::uint32_t type;
    std::uint32_t needed;
    bool locked;
};

enum class Answer { kNone, kEntry, kInsufficient, kEnd, kOther };

class ScriptedCache final : public cachewalk::CacheOperations {
public:
    ScriptedCache(fuzzinput::ByteReader& script, CountingAllocator& allocator, std::size_t maxFinds)
        : m_script(script), m_allocator(allocator), m_nMaxFinds(maxFinds) {}

    cachewalk::EnumHandle FindFirst(void* entry, std::uint32_t* size) override {
        Expect(m_nFinds == 0 || (!m_bOpen && !m_bEverOpened), "find first after a find first");
        const bool found = Respond(entry, size);
        if (!found)
            return nullptr;
        m_bOpen = m_bEverOpened = true;
        return this;
    }

    bool FindNext(cachewalk::EnumHandle handle, void* entry, std::uint32_t* size) override {
        Expect(handle == this && m_bOpen, "find next without the open enumeration");
        return Respond(entry, size);
    }

    void Delete(const char* url) override {
        Expect(m_held.has_value(), "a deletion while no entry is held");
        if (!m_held)
            return;
        Expect(url != nullptr && url == m_held->url, "deleted another entry than the one held");
        Expect((m_held->type & kCookieEntryBit) == 0, "deleted a cookie");
        Expect(!m_bDeletedHeld, "deleted the same entry twice");
        m_bDeletedHeld = true;
        if (!m_held->locked)
            deleted.insert(m_held->url);
    }

    void Close(cachewalk::EnumHandle handle) override {
        Expect(handle == this && m_bOpen, "closed a handle that is not open");
        m_bOpen = false;
        ++closes;
    }

    std::uint32_t LastError() override { return m_nError; }

    void SetStructSize(void* entry, std::uint32_t size) override {
        static_cast<Record*>(entry)->structSize = size;
    }
    std::uint32_t EntryType(const void* entry) override {
        return static_cast<const Record*>(entry)->type;
    }
    const char* SourceUrl(const void* entry) override {
        return static_cast<const Record*>(entry)->url;
    }

    bool Open() const { return m_bOpen; }
    bool EverOpened() const { return m_bEverOpened; }

    std::vector<std::string> errors;
    std::set<std::string> deleted;
    // Non-cookie, unlocked entries delivered: each must have been deleted.
    std::set<std::string> deletable;
    // The size each "insufficient buffer" answer asked for, in order.
    std::vector<std::uint32_t> asked;
    int closes = 0;
    Answer lastAnswer = Answer::kNone;
    std::uint32_t lastAsked = 0;

private:
    void Expect(bool condition, const char* what) {
        if (!condition)
            errors.emplace_back(what);
    }

    // The buffer must be the walk's live block, hold at least what the walk
    // claims and announce its own size the first time the cache sees it.
    void CheckBuffer(const void* entry, std::uint32_t size) {
        const std::size_t blockSize = m_allocator.BlockSize(entry);
        Expect(blockSize >= size && blockSize >= sizeof(Record),
               "find into a buffer smaller than claimed");
        const int serial = m_allocator.BlockSerial(entry);
        if (serial != m_nSerial && blockSize >= sizeof(Record))
            Expect(static_cast<const Record*>(entry)->structSize == blockSize,
                   "a new buffer does not announce its size");
        m_nSerial = serial;
    }

    bool Respond(void* entry, std::uint32_t* size) {
        if (m_held && (m_held->type & kCookieEntryBit) == 0)
            Expect(m_bDeletedHeld, "asked for the next entry before deleting the one held");
        m_held.reset();
        m_bDeletedHeld = false;
        m_pSize = size;
        if (++m_nFinds > m_nMaxFinds) {
            Expect(false, "the walk does not end");
            return Fail(kErrorNoMoreItems, Answer::kEnd);
        }
        CheckBuffer(entry, *size);
        if (!m_pending)
            m_pending = NextScripted(*size);
        if (!m_pending)
            return false; // a scripted failure
        if (m_pending->needed > *size) {
            *size = m_pending->needed;
            return Fail(kErrorInsufficientBuffer, Answer::kInsufficient);
        }
        Deliver(entry, size);
        return true;
    }

    // The next scripted answer: an entry to deliver, or a failure already set.
    std::optional<ScriptedEntry> NextScripted(std::uint32_t offered) {
        if (m_script.Left() == 0) {
            Fail(kErrorNoMoreItems, Answer::kEnd);
            return std::nullopt;
        }
        const std::uint8_t b = m_script.Byte();
        ScriptedEntry e{"http://cache.test/" + std::to_string(++m_nEntries),
                        (b & 0x08) ? kCookieEntryBit | (b >> 6) : b >> 6, 0, (b & 0x10) != 0};
        const auto least = static_cast<std::uint32_t>(sizeof(Record) + e.url.size() + 1);
        switch (b % 8) {
        case 0:
        case 1:
        case 2:
            e.needed = least;
            break;
        case 3:
            e.needed = least + std::uint32_t{m_script.Byte()} * m_script.Byte();
            break;
        case 4:
            e.needed = std::max(offered, least);
            break;
        case 5:
            // A cache that asks for room regardless of what it was offered.
            *m_pSize = m_script.U32();
            Fail(kErrorInsufficientBuffer, Answer::kInsufficient);
            return std::nullopt;
        case 6:
            Fail(kErrorNoMoreItems, Answer::kEnd);
            return std::nullopt;
        default: {
            const std::uint32_t error = m_script.U32();
            Fail(error, error == kErrorInsufficientBuffer ? Answer::kInsufficient
                        : error == kErrorNoMoreItems      ? Answer::kEnd
                                                          : Answer::kOther);
            return std::nullopt;
        }
        }
        return e;
    }

    // Writes the record and its URL, then fills the rest of what the entry
    // needs: the platform writes that much into the buffer.
    void Deliver(void* entry, std::uint32_t* size) {
        char* bytes = static_cast<char*>(entry);
        const std::size_t urlAt = sizeof(Record);
        std::memcpy(bytes + urlAt, m_pending->url.c_str(), m_pending->url.size() + 1);
        const std::size_t end = urlAt + m_pending->url.size() + 1;
        std::memset(bytes + end, 0xA5, m_pending->needed - end);
        auto* record = static_cast<Record*>(entry);
        record->structSize = sizeof(Record);
        record->type = m_pending->type;
        record->url = bytes + urlAt;
        *size = m_pending->needed;
        if ((m_pending->type & kCookieEntryBit) == 0 && !m_pending->locked)
            deletable.insert(m_pending->url);
        m_held = std::move(m_pending);
        m_pending.reset();
        lastAnswer = Answer::kEntry;
    }

    bool Fail(std::uint32_t error, Answer answer) {
        m_nError = error;
        lastAnswer = answer;
        if (answer == Answer::kInsufficient) {
            lastAsked = *m_pSize;
            asked.push_back(lastAsked);
        }
        return false;
    }

    fuzzinput::ByteReader& m_script;
    CountingAllocator& m_allocator;
    std::size_t m_nMaxFinds;
    std::size_t m_nFinds = 0;
    int m_nEntries = 0;
    int m_nSerial = 0;
    bool m_bOpen = false;
    bool m_bEverOpened = false;
    std::uint32_t m_nError = 0;
    std::optional<ScriptedEntry> m_pending; // did not fit; the next find delivers it
    std::optional<ScriptedEntry> m_held;    // delivered by the last find
    bool m_bDeletedHeld = false;
    std::uint32_t* m_pSize = nullptr;
};

} // namespace

bool CacheWalkPropertiesHold(const std::uint8_t* data, std::size_t size) {
    fuzzinput::ByteReader script(data, size);
    CountingAllocator allocator;
    const std::uint8_t limit = script.Byte();
    const std::size_t largest = limit == 0 ? kLargestBlock : limit * std::size_t{64};
    allocator.RefuseAbove(largest);
    // Each answer takes a byte; an entry that did not fit is asked for once more.
    ScriptedCache cache(script, allocator, 2 * size + 4);

    const bool result = cachewalk::PurgeNonCookieEntries(cache, allocator);

    for (const std::string& error : cache.errors)
        std::fprintf(stderr, "cache walk: %s\n", error.c_str());
    TK_REQUIRE(cache.errors.empty());
    TK_REQUIRE(allocator.errors.empty());
    // Freed, closed once if opened, and every deletable entry deleted.
    TK_REQUIRE(allocator.LiveBlocks() == 0);
    TK_REQUIRE(allocator.frees == static_cast<int>(allocator.sizes.size()));
    TK_REQUIRE(cache.closes == (cache.EverOpened() ? 1 : 0));
    TK_REQUIRE(!cache.Open());
    TK_REQUIRE(cache.deleted == cache.deletable);
    // TRUE exactly when the walk met the end; it never stops holding an entry.
    TK_REQUIRE(cache.lastAnswer != Answer::kEntry);
    TK_REQUIRE(result == (cache.lastAnswer == Answer::kEnd));
    // One buffer, 4096 bytes at first, replaced only by a larger one of
    // exactly the size an "insufficient buffer" answer asked for.
    std::uint32_t buffer = cachewalk::kInitialBufferSize;
    for (std::size_t i = 0; i < allocator.sizes.size(); ++i) {
        if (i > 0) {
            TK_REQUIRE(allocator.sizes[i] > allocator.sizes[i - 1]);
            TK_REQUIRE(std::find(cache.asked.begin(), cache.asked.end(), allocator.sizes[i]) !=
                       cache.asked.end());
        }
        buffer = static_cast<std::uint32_t>(allocator.sizes[i]);
    }
    TK_REQUIRE(allocator.sizes.empty() || allocator.sizes.front() == cachewalk::kInitialBufferSize);
    // A walk that stops on "insufficient buffer" stops because no larger
    // block could be had, or because the cache asked for no more than it
    // already had.
    if (cache.lastAnswer == Answer::kInsufficient)
        TK_REQUIRE(cache.lastAsked > largest || cache.lastAsked <= buffer);
    return true;
}

TK_FUZZ_ENTRY(CacheWalkPropertiesHold)
