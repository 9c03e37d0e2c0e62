#include "cstring.h"

#include "mbcs_search.h"

#include <cstring>

// The system's texts are code page 936 text, so that is the code page whose
// two-byte characters the search steps over.
int CString::Find(const char* sub) const {
    if (!sub)
        return -1;
    const auto at =
        mbcs::FindFirst(m_text.data(), m_text.size(), sub, std::strlen(sub), mbcs::IsCp936LeadByte);
    return static_cast<int>(at);
}
