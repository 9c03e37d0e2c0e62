/*
 * Converts between UTF-16 and narrow text. The public functions choose the code page, and two
 * helpers measure the result first, then convert into a string of that size.
 */
#include "text.h"

#include <windows.h>

std::wstring WideFromText(const char* text) {
    return WideFromText(std::string(text ? text : ""));
}

namespace {

std::wstring WideFrom(UINT codePage, const std::string& text) {
    // The platform call fails on a zero length, so empty text is answered here.
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    // Passing the size keeps embedded nulls and counts no terminator: in code page 936 the bytes
    // 0xD6 0xD0 give length 1.
    const int length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string NarrowFrom(UINT codePage, const std::wstring& wide) {
    if (wide.empty())
        return {};
    const int size = static_cast<int>(wide.size());
    const int length =
        WideCharToMultiByte(codePage, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(length), '\0');
    // The last two arguments must be null for CP_UTF8.
    WideCharToMultiByte(codePage, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
    return text;
}

} // namespace

std::wstring WideFromText(const std::string& text) {
    return WideFrom(kTextCodePage, text);
}

std::wstring WideFromUtf8(const std::string& text) {
    return WideFrom(CP_UTF8, text);
}

std::string Utf8FromWide(const std::wstring& wide) {
    return NarrowFrom(CP_UTF8, wide);
}

std::string TextFromWide(const wchar_t* wide) {
    return TextFromWide(std::wstring(wide ? wide : L""));
}

std::string TextFromWide(const std::wstring& wide) {
    return NarrowFrom(kTextCodePage, wide);
}
