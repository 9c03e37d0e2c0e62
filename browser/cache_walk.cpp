#include "browser/cache_walk.h"

#include <cstdlib>

namespace cachewalk {

namespace {

class ProcessHeap final : public BufferAllocator {
public:
    void* Allocate(std::size_t size) override { return std::malloc(size); }
    void Free(void* block) override { std::free(block); }
};

// One run of the walk. The failure reason starts as "insufficient buffer" so
// that the first round allocates the buffer and then opens the enumeration.
class Walk {
public:
    Walk(CacheOperations& cache, BufferAllocator& allocator)
        : m_cache(cache), m_allocator(allocator) {}

    bool Run() {
        for (;;) {
            if (m_bHoldsEntry)
                DeleteAndFindNext();
            else if (m_nLastError == kErrorInsufficientBuffer && !m_bOutOfMemory && !m_bAskedNoMore)
                GrowAndRepeat();
            else
                break;
        }
        return Finish();
    }

private:
    void DeleteAndFindNext() {
        if ((m_cache.EntryType(m_pBuffer) & kCookieEntryBit) == 0)
            m_cache.Delete(m_cache.SourceUrl(m_pBuffer));
        std::uint32_t size = m_nBufferSize;
        const bool found = m_cache.FindNext(m_hEnum, m_pBuffer, &size);
        Settle(found, size);
    }

    // The entry that did not fit is asked for again, now with room for it.
    void GrowAndRepeat() {
        if (m_pBuffer != nullptr)
            m_allocator.Free(m_pBuffer);
        m_pBuffer = m_allocator.Allocate(m_nBufferSize);
        if (m_pBuffer == nullptr) {
            m_bOutOfMemory = true;
            return;
        }
        m_cache.SetStructSize(m_pBuffer, m_nBufferSize);
        std::uint32_t size = m_nBufferSize;
        bool found;
        if (m_hEnum != nullptr) {
            found = m_cache.FindNext(m_hEnum, m_pBuffer, &size);
        } else {
            m_hEnum = m_cache.FindFirst(m_pBuffer, &size);
            found = m_hEnum != nullptr;
        }
        Settle(found, size);
    }

    // After a failed find the in/out size is what the cache asks for; after
    // a successful one it may hold the entry's own size, which must not
    // shrink the buffer. A cache that finds the buffer too small but asks
    // for no more than it had cannot be satisfied: the same call would fail
    // forever, and a smaller block might not even hold the record.
    void Settle(bool succeeded, std::uint32_t size) {
        m_bHoldsEntry = succeeded;
        if (succeeded)
            return;
        m_nLastError = m_cache.LastError();
        if (m_nLastError == kErrorInsufficientBuffer && size <= m_nBufferSize)
            m_bAskedNoMore = true;
        else
            m_nBufferSize = size;
    }

    bool Finish() {
        const bool ranToEnd = !m_bOutOfMemory && m_nLastError == kErrorNoMoreItems;
        if (m_pBuffer != nullptr)
            m_allocator.Free(m_pBuffer);
        if (m_hEnum != nullptr)
            m_cache.Close(m_hEnum);
        return ranToEnd;
    }

    CacheOperations& m_cache;
    BufferAllocator& m_allocator;
    bool m_bHoldsEntry = false;
    bool m_bOutOfMemory = false;
    bool m_bAskedNoMore = false;
    std::uint32_t m_nLastError = kErrorInsufficientBuffer;
    void* m_pBuffer = nullptr;
    std::uint32_t m_nBufferSize = kInitialBufferSize;
    EnumHandle m_hEnum = nullptr;
};

} // namespace

BufferAllocator& HeapAllocator() {
    static ProcessHeap heap;
    return heap;
}

bool PurgeNonCookieEntries(CacheOperations& cache, BufferAllocator& allocator) {
    return Walk(cache, allocator).Run();
}

} // namespace cachewalk
