// An in-memory URL cache behind the walk's operations, and an allocator that
// counts and checks the walk's buffers. The cache behaves as the platform's
// does: an entry that does not fit fails the find with "insufficient
// buffer" and the size it needs, without moving on; a successful find
// overwrites the record, its size field included, and reports the entry's
// own size; the end fails with "no more items", and a find first that fails
// opens nothing.
#pragma once

#include "browser/cache_walk.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fakecache {

struct Entry {
    std::string url;
    std::uint32_t type = 0;
    // Bytes the record and its texts need; at least the record and the URL.
    std::uint32_t needed = 0;
    // A deletion of a locked entry fails: the entry is in use.
    bool locked = false;
};

// The record the fake writes at the start of the buffer, the URL text after it.
struct Record {
    std::uint32_t structSize;
    std::uint32_t type;
    const char* url;
};

class CountingAllocator final : public cachewalk::BufferAllocator {
public:
    void* Allocate(std::size_t size) override {
        if (size > m_nLimit)
            return nullptr;
        void* block = ::operator new(size);
        m_live[block] = {size, ++m_nSerial};
        sizes.push_back(size);
        return block;
    }
    void Free(void* block) override {
        if (m_live.erase(block) == 0)
            errors.push_back("freed a block that is not live");
        ::operator delete(block);
        ++frees;
    }
    // Size of a live block, 0 for anything else.
    std::size_t BlockSize(const void* block) const {
        auto it = m_live.find(const_cast<void*>(block));
        return it == m_live.end() ? 0 : it->second.size;
    }
    // Which allocation a live block came from (counted from 1), 0 for anything else.
    int BlockSerial(const void* block) const {
        auto it = m_live.find(const_cast<void*>(block));
        return it == m_live.end() ? 0 : it->second.serial;
    }
    std::size_t LiveBlocks() const { return m_live.size(); }
    void RefuseAbove(std::size_t limit) { m_nLimit = limit; }

    std::vector<std::size_t> sizes; // every allocation, in order
    int frees = 0;
    std::vector<std::string> errors;

private:
    struct Block {
        std::size_t size;
        int serial;
    };
    std::map<void*, Block> m_live;
    int m_nSerial = 0;
    std::size_t m_nLimit = SIZE_MAX;
};

class FakeUrlCache final : public cachewalk::CacheOperations {
public:
    FakeUrlCache(std::vector<Entry> entries, CountingAllocator& allocator, bool keepLog = true)
        : m_entries(std::move(entries)), m_allocator(allocator), m_bKeepLog(keepLog) {
        for (Entry& e : m_entries) {
            const std::uint32_t least =
                static_cast<std::uint32_t>(sizeof(Record) + e.url.size() + 1);
            if (e.needed < least)
                e.needed = least;
            stored.insert(e.url);
            if (e.locked)
                m_locked.insert(e.url);
        }
    }

    // The `findNumber`-th find (first or next, counted from 1) fails with `error`.
    void FailFind(int findNumber, std::uint32_t error) {
        m_nFailAt = findNumber;
        m_nFailError = error;
    }

    // The `findNumber`-th find fails with "insufficient buffer" and asks for
    // `size`, whatever the entry needs: a cache not to be trusted.
    void AskForRoom(int findNumber, std::uint32_t size) {
        FailFind(findNumber, cachewalk::kErrorInsufficientBuffer);
        m_bFailAsks = true;
        m_nFailAsks = size;
    }

    cachewalk::EnumHandle FindFirst(void* entry, std::uint32_t* size) override {
        Log("first " + std::to_string(*size));
        if (m_bOpen)
            errors.push_back("find first while an enumeration is open");
        m_nCursor = 0;
        if (!Deliver(entry, size))
            return nullptr;
        m_bOpen = true;
        return this;
    }

    bool FindNext(cachewalk::EnumHandle handle, void* entry, std::uint32_t* size) override {
        Log("next " + std::to_string(*size));
        if (handle != this || !m_bOpen)
            errors.push_back("find next without the open enumeration");
        return Deliver(entry, size);
    }

    void Delete(const char* url) override {
        Log("delete " + std::string(url));
        if (m_locked.count(url) != 0)
            return;
        if (stored.erase(url) == 0)
            errors.push_back(std::string("deleted an unknown entry ") + url);
    }

    void Close(cachewalk::EnumHandle handle) override {
        Log("close");
        if (handle != this || !m_bOpen)
            errors.push_back("closed a handle that is not open");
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

    bool IsOpen() const { return m_bOpen; }

    std::vector<std::string> log;
    std::set<std::string> stored;
    std::vector<std::string> errors;
    int closes = 0;

private:
    bool Deliver(void* entry, std::uint32_t* size) {
        ++m_nFinds;
        CheckBuffer(entry, *size);
        if (m_nFinds == m_nFailAt) {
            if (m_bFailAsks)
                *size = m_nFailAsks;
            return Fail(m_nFailError);
        }
        if (m_nCursor == m_entries.size())
            return Fail(cachewalk::kErrorNoMoreItems);
        const Entry& e = m_entries[m_nCursor];
        if (e.needed > *size) {
            *size = e.needed;
            return Fail(cachewalk::kErrorInsufficientBuffer);
        }
        auto* record = static_cast<Record*>(entry);
        char* text = static_cast<char*>(entry) + sizeof(Record);
        std::memcpy(text, e.url.c_str(), e.url.size() + 1);
        record->structSize = sizeof(Record);
        record->type = e.type;
        record->url = text;
        *size = e.needed;
        ++m_nCursor;
        return true;
    }

    bool Fail(std::uint32_t error) {
        m_nError = error;
        return false;
    }

    // The buffer must be the walk's live block, at least as large as it
    // claims, and announce its size the first time the cache sees it.
    void CheckBuffer(const void* entry, std::uint32_t size) {
        const std::size_t blockSize = m_allocator.BlockSize(entry);
        if (blockSize < size || blockSize < sizeof(Record))
            errors.push_back("find into a buffer smaller than claimed");
        const int serial = m_allocator.BlockSerial(entry);
        if (serial != m_nLastSerial && blockSize >= sizeof(Record) &&
            static_cast<const Record*>(entry)->structSize != blockSize)
            errors.push_back("a new buffer does not announce its size");
        m_nLastSerial = serial;
    }

    void Log(std::string line) {
        if (m_bKeepLog)
            log.push_back(std::move(line));
    }

    std::vector<Entry> m_entries;
    std::set<std::string, std::less<>> m_locked;
    CountingAllocator& m_allocator;
    bool m_bKeepLog;
    std::size_t m_nCursor = 0;
    bool m_bOpen = false;
    std::uint32_t m_nError = 0;
    int m_nFinds = 0;
    int m_nFailAt = 0;
    std::uint32_t m_nFailError = 0;
    bool m_bFailAsks = false;
    std::uint32_t m_nFailAsks = 0;
    int m_nLastSerial = 0;
};

} // namespace fakecache
