// The system's own texts are narrow code page 936 strings; the platform's
// screen and browser interfaces speak UTF-16. Conversions happen here, at
// that boundary, so texts read right whatever the machine's ANSI code page.
#pragma once

#include <string>

constexpr unsigned kTextCodePage = 936;

std::wstring WideFromText(const char* text);
std::wstring WideFromText(const std::string& text);
std::string TextFromWide(const wchar_t* wide);
std::string TextFromWide(const std::wstring& wide);

// UTF-8, the encoding of the page engine's channel.
std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& wide);
