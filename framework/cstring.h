// Narrow string holding one of the system's own texts; framework/text.h says
// how they are encoded and where they become the platform's wide strings.
#pragma once

#include <string>

class CString {
public:
    CString() = default;
    CString(const char* text) : m_text(text ? text : "") {}
    CString(const char* text, int length) : m_text(text, static_cast<size_t>(length)) {}
    CString(const std::string& text) : m_text(text) {}

    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    const char* GetString() const { return m_text.c_str(); }
    operator const char*() const { return m_text.c_str(); }
    char GetAt(int index) const { return m_text[static_cast<size_t>(index)]; }
    const std::string& str() const { return m_text; }

    // Byte index of the first occurrence of `sub`, or -1. A match never
    // starts on the trail byte of a two-byte character.
    int Find(const char* sub) const;

    CString& operator=(const char* text) {
        m_text = text ? text : "";
        return *this;
    }
    CString& operator+=(const char* text) {
        m_text += text ? text : "";
        return *this;
    }
    CString& operator+=(const CString& other) {
        m_text += other.m_text;
        return *this;
    }
    friend CString operator+(CString a, const char* b) { return a += b; }
    friend CString operator+(CString a, const CString& b) { return a += b; }
    bool operator==(const char* other) const { return m_text == (other ? other : ""); }
    bool operator==(const CString& other) const { return m_text == other.m_text; }

private:
    std::string m_text;
};
