// The purge against the real URL cache of the test prefix: pages, an entry
// too large for the first buffer and persistent cookies go in; afterwards
// only the cookies are left.
#include "browser/clear_browser_cache.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

struct CacheEntry {
    std::string url;
    DWORD type;
};

// Every entry of the cache, read with a buffer large enough for any of them.
std::vector<CacheEntry> CacheEntries() {
    std::vector<CacheEntry> entries;
    std::vector<char> buffer(1 << 16);
    auto* info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOA*>(buffer.data());
    DWORD size = static_cast<DWORD>(buffer.size());
    info->dwStructSize = size;
    HANDLE find = FindFirstUrlCacheEntryA(nullptr, info, &size);
    if (find == nullptr)
        return entries;
    do {
        entries.push_back({info->lpszSourceUrlName, info->CacheEntryType});
        size = static_cast<DWORD>(buffer.size());
    } while (FindNextUrlCacheEntryA(find, info, &size));
    FindCloseUrlCache(find);
    return entries;
}

std::vector<std::string> Urls(const std::vector<CacheEntry>& entries) {
    std::vector<std::string> urls;
    for (const CacheEntry& e : entries)
        urls.push_back(e.url);
    std::sort(urls.begin(), urls.end());
    return urls;
}

bool IsCookie(const CacheEntry& e) {
    return (e.type & COOKIE_CACHE_ENTRY) != 0;
}

// A cached page with its local file, as the browser leaves one.
void CachePage(const std::string& url, const std::string& headers = "") {
    char file[MAX_PATH] = {};
    ASSERT_TRUE(CreateUrlCacheEntryA(url.c_str(), 0, "html", file, 0)) << url;
    HANDLE f = CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(f, "<html></html>", 13, &written, nullptr);
    CloseHandle(f);
    const FILETIME never = {};
    ASSERT_TRUE(CommitUrlCacheEntryA(
        url.c_str(), file, never, never, NORMAL_CACHE_ENTRY,
        headers.empty() ? nullptr : reinterpret_cast<BYTE*>(const_cast<char*>(headers.data())),
        static_cast<DWORD>(headers.size()), nullptr, nullptr))
        << url;
}

// A cookie with an expiry, which the cache keeps as an entry of its own.
void SetPersistentCookie(const char* url, const char* name, const char* value) {
    const std::string data = std::string(value) + "; expires=Sat, 01-Jan-2050 00:00:00 GMT";
    ASSERT_TRUE(InternetSetCookieA(url, name, data.c_str())) << url << " " << name;
}

// The size the cache reports for an entry's record and texts.
DWORD EntryInfoSize(const std::string& url) {
    DWORD size = 0;
    GetUrlCacheEntryInfoA(url.c_str(), nullptr, &size);
    return size;
}

class ClearBrowserCacheTest : public testing::Test {
protected:
    // Whatever an earlier test left is taken out without the code under test.
    void SetUp() override {
        for (const CacheEntry& e : CacheEntries())
            DeleteUrlCacheEntryA(e.url.c_str());
        ASSERT_TRUE(CacheEntries().empty());
    }
};

TEST_F(ClearBrowserCacheTest, LeavesOnlyTheCookies) {
    CachePage("http://portal.test/orvikwd");
    CachePage("http://game.test/play?server_id=3");
    CachePage("http://game.test/logo.png");
    // Headers this long make the entry's record larger than the first buffer.
    const std::string big = "http://game.test/big";
    CachePage(big, "HTTP/1.1 200 OK\r\nX-Filler: " + std::string(6000, 'x') + "\r\n\r\n");
    CachePage("http://game.test/after-big");
    SetPersistentCookie("http://portal.test/", "session", "abc");
    SetPersistentCookie("http://game.test/", "player", "42");
    ASSERT_GT(EntryInfoSize(big), 4096u);
    const std::vector<CacheEntry> before = CacheEntries();
    ASSERT_EQ(before.size(), 7u);
    std::vector<CacheEntry> cookies;
    for (const CacheEntry& e : before)
        if (IsCookie(e))
            cookies.push_back(e);
    ASSERT_EQ(cookies.size(), 2u);

    EXPECT_TRUE(ClearBrowserCache());

    EXPECT_EQ(Urls(CacheEntries()), Urls(cookies));
    char value[256] = {};
    DWORD size = sizeof value;
    EXPECT_TRUE(InternetGetCookieA("http://game.test/", nullptr, value, &size));
    EXPECT_EQ(std::string(value), "player=42");
}

TEST_F(ClearBrowserCacheTest, DeletesEveryEntryOfALargeCache) {
    for (int i = 0; i < 150; ++i)
        CachePage("http://game.test/asset/" + std::to_string(i));
    ASSERT_EQ(CacheEntries().size(), 150u);

    EXPECT_TRUE(ClearBrowserCache());

    EXPECT_TRUE(CacheEntries().empty()) << CacheEntries().size() << " entries left";
}

TEST_F(ClearBrowserCacheTest, CacheOfOnlyCookiesStaysAsItIs) {
    SetPersistentCookie("http://portal.test/", "session", "abc");
    const std::vector<std::string> before = Urls(CacheEntries());
    ASSERT_EQ(before.size(), 1u);

    EXPECT_TRUE(ClearBrowserCache());

    EXPECT_EQ(Urls(CacheEntries()), before);
}

TEST_F(ClearBrowserCacheTest, EmptyCacheRunsToItsEnd) {
    EXPECT_TRUE(ClearBrowserCache());
    EXPECT_TRUE(CacheEntries().empty());
}

} // namespace
