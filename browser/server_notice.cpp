/*
 * Builds the notice as one HTML string and works out the growing wait between tries. The fixed
 * texts and the address are narrow strings, made wide as the page is put together. No state is
 * kept here: the caller counts the tries and passes the number in.
 */
#include "server_notice.h"

#include "framework/text.h"

#include <algorithm>

namespace {

// The system's own texts, in code page 936.
constexpr char kUnreachableTitle[] =
    "\xce\xde\xb7\xa8\xc1\xac\xbd\xd3\xd3\xce\xcf\xb7\xb7\xfe\xce\xf1\xc6\xf7\xa3\xac\xd5\xfd"
    "\xd4\xda\xd6\xd8\xca\xd4\xa1\xad"; // 无法连接游戏服务器，正在重试…
constexpr char kAddressLabel[] = "\xb7\xfe\xce\xf1\xc6\xf7\xb5\xd8\xd6\xb7\xa3\xba"; // 服务器地址：
constexpr char kComesByItself[] = "\xb7\xfe\xce\xf1\xc6\xf7\xbb\xd6\xb8\xb4\xba\xf3\xd3\xce\xcf\xb7"
                                  "\xbd\xab\xd7\xd4\xb6\xaf"
                                  "\xb4\xf2\xbf\xaa\xa3\xac\xce\xde\xd0\xe8\xc8\xce\xba\xce\xb2\xd9"
                                  "\xd7\xf7\xa1\xa3"; // 服务器恢复后游戏将自动打开，无需任何操作。

constexpr unsigned kFirstRetryMs = 2000;
constexpr unsigned kLastRetryMs = 30000;

// `text` as HTML text: the address is the page's only outside input.
std::wstring Escaped(const std::wstring& text) {
    std::wstring out;
    for (const wchar_t c : text) {
        // Each character is looked at once, so an ampersand written as part of a replacement is
        // not escaped again.
        switch (c) {
        case L'&':
            out += L"&amp;";
            break;
        case L'<':
            out += L"&lt;";
            break;
        case L'>':
            out += L"&gt;";
            break;
        case L'"':
            out += L"&quot;";
            break;
        case L'\'':
            out += L"&#39;";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

} // namespace

// Only the address goes through Escaped; the fixed texts are inserted as they are, so an angle
// bracket or ampersand added to one of them would be read as markup.
std::wstring UnreachableServerPage(const std::string& url) {
    return L"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>"
           L"html,body{margin:0;height:100%;background:#2a0606;color:#f1dfbd;"
           L"font:16px 'WenQuanYi Zen Hei','Microsoft YaHei',SimSun,sans-serif}"
           L"div{position:absolute;top:38%;width:100%;text-align:center}"
           L"h1{margin:0 0 18px;font-size:24px;color:#e0b050}"
           L"p{margin:8px 0}code{color:#ffd98a}</style></head><body><div><h1>" +
           WideFromText(kUnreachableTitle) + L"</h1><p>" + WideFromText(kAddressLabel) + L"<code>" +
           Escaped(WideFromText(url)) + L"</code></p><p>" + WideFromText(kComesByItself) +
           L"</p></div></body></html>";
}

unsigned RetryDelayMs(unsigned attempt) {
    unsigned delay = kFirstRetryMs;
    // Attempts 1 to 5 reach 2000, 4000, 8000, 16000 and 32000, the last cut to 30000 below.
    // Stopping once the limit is reached keeps a large attempt number from overflowing the delay;
    // 0 gives 2000, as 1 does.
    for (unsigned i = 1; i < attempt && delay < kLastRetryMs; ++i)
        delay *= 2;
    return std::min(delay, kLastRetryMs);
}
