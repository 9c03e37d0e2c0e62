/*
 * Binds the cache walk to WinINet and runs it over the URL cache. The walk decides what to delete
 * and when to grow its buffer; the adapter here only converts types and reads fields of the entry
 * record in that buffer. It holds no state, so handle and buffer stay with the walk.
 */
#include "browser/clear_browser_cache.h"

#include "browser/cache_walk.h"

#include <wininet.h>

namespace {

// The walk's operations on the system's URL cache.
class CWinInetCache final : public cachewalk::CacheOperations {
public:
    cachewalk::EnumHandle FindFirst(void* entry, std::uint32_t* size) override {
        // DWORD and std::uint32_t are distinct types of the same width, so the size goes through a
        // local and is copied back even on failure, when the walk needs it.
        DWORD nSize = *size;
        HANDLE hEnum = FindFirstUrlCacheEntryA(nullptr, Info(entry), &nSize);
        *size = nSize;
        return hEnum;
    }

    bool FindNext(cachewalk::EnumHandle handle, void* entry, std::uint32_t* size) override {
        DWORD nSize = *size;
        const BOOL bFound = FindNextUrlCacheEntryA(handle, Info(entry), &nSize);
        *size = nSize;
        return bFound != FALSE;
    }

    void Delete(const char* url) override { DeleteUrlCacheEntryA(url); }
    void Close(cachewalk::EnumHandle handle) override { FindCloseUrlCache(handle); }
    std::uint32_t LastError() override { return GetLastError(); }

    void SetStructSize(void* entry, std::uint32_t size) override {
        // This is the whole buffer's size, not the struct's, because the entry's strings are
        // stored behind the struct.
        Info(entry)->dwStructSize = size;
    }
    std::uint32_t EntryType(const void* entry) override {
        return static_cast<const INTERNET_CACHE_ENTRY_INFOA*>(entry)->CacheEntryType;
    }
    const char* SourceUrl(const void* entry) override {
        // Points at the URL of the entry held in the buffer, so it must be used before the next
        // find overwrites it.
        return static_cast<const INTERNET_CACHE_ENTRY_INFOA*>(entry)->lpszSourceUrlName;
    }

private:
    static INTERNET_CACHE_ENTRY_INFOA* Info(void* entry) {
        return static_cast<INTERNET_CACHE_ENTRY_INFOA*>(entry);
    }
};

static_assert(COOKIE_CACHE_ENTRY == cachewalk::kCookieEntryBit);
static_assert(ERROR_INSUFFICIENT_BUFFER == cachewalk::kErrorInsufficientBuffer);
static_assert(ERROR_NO_MORE_ITEMS == cachewalk::kErrorNoMoreItems);

} // namespace

BOOL ClearBrowserCache() {
    CWinInetCache cache;
    return cachewalk::PurgeNonCookieEntries(cache, cachewalk::HeapAllocator()) ? TRUE : FALSE;
}
