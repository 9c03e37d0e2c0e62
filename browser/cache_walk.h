// The walk that empties a URL cache of everything but its cookies, over four
// abstract cache operations, free of any platform header so that it builds
// and is tested natively. The platform binding supplies the operations and
// the layout of the entry record in the buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cachewalk {

// Failure reasons the walk tells apart; any other one stops it.
constexpr std::uint32_t kErrorInsufficientBuffer = 122;
constexpr std::uint32_t kErrorNoMoreItems = 259;
// Entry-type bit of a cookie, which the walk keeps.
constexpr std::uint32_t kCookieEntryBit = 0x00100000;
// Size of the entry buffer before any entry asked for more.
constexpr std::uint32_t kInitialBufferSize = 4096;

// An open enumeration; null means none.
using EnumHandle = void*;

// The cache's operations and the three fields of its entry record. The
// buffer handed to each call is the walk's one buffer; `size` is in/out:
// the buffer's size going in, the size an entry needs coming back when the
// call fails for lack of room.
class CacheOperations {
public:
    virtual ~CacheOperations() = default;
    // Opens the enumeration of every entry and delivers the first one;
    // null on failure.
    virtual EnumHandle FindFirst(void* entry, std::uint32_t* size) = 0;
    // Delivers the next entry; false on failure.
    virtual bool FindNext(EnumHandle handle, void* entry, std::uint32_t* size) = 0;
    // Deletes the entry stored under `url`; a failure is of no interest.
    virtual void Delete(const char* url) = 0;
    virtual void Close(EnumHandle handle) = 0;
    // The reason of the last failed find.
    virtual std::uint32_t LastError() = 0;

    // Announces the buffer's size inside a freshly allocated buffer.
    virtual void SetStructSize(void* entry, std::uint32_t size) = 0;
    virtual std::uint32_t EntryType(const void* entry) = 0;
    virtual const char* SourceUrl(const void* entry) = 0;
};

// Where the entry buffer comes from; separate so that its use can be counted.
class BufferAllocator {
public:
    virtual ~BufferAllocator() = default;
    // Null when no block of that size can be had.
    virtual void* Allocate(std::size_t size) = 0;
    virtual void Free(void* block) = 0;
};

// The process heap.
BufferAllocator& HeapAllocator();

// Walks every entry and deletes each one that is not a cookie, the entry
// deleted before the next is asked for. One buffer serves the whole walk: it
// is replaced, at exactly the size the cache asks for, only when an entry
// does not fit, and the call that found it too small is repeated. True when
// the enumeration ran to its end; false when a find failed for any other
// reason than a short buffer or the end, when no buffer could be had, or
// when the cache found the buffer too small yet asked for no larger one.
// Failed deletions do not change the result. The buffer is freed and an open
// enumeration closed in every case.
bool PurgeNonCookieEntries(CacheOperations& cache, BufferAllocator& allocator);

} // namespace cachewalk
