#include "cstring.h"

#include "mbcs_search.h"

#include <cstring>

// The search steps over the two-byte characters of the texts' code page
// (framework/text.h), not of whatever code page the machine runs with.
int CString::Find(const char* sub) const {
    if (!sub)
        return -1;
    const auto at =
        mbcs::FindFirst(m_text.data(), m_text.size(), sub, std::strlen(sub), mbcs::IsCp936LeadByte);
    return static_cast<int>(at);
}
