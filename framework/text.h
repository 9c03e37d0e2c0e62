// The one rule for the system's own texts: they are narrow strings of code
// page 936 bytes, whatever the machine's ANSI code page is. The platform's
// screen and browser interfaces speak UTF-16; the conversions happen here,
// at that boundary, so that the texts read right on any machine.
#pragma once

#include <string>

constexpr unsigned kTextCodePage = 936;

std::wstring WideFromText(const char* text);
std::wstring WideFromText(const std::string& text);
std::string TextFromWide(const wchar_t* wide);
std::string TextFromWide(const std::wstring& wide);

// UTF-8, for peers that speak it rather than the system's code page.
std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& wide);
