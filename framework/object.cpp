/*
 * Keeps the registry of run-time classes and answers queries by name, through that registry, or by
 * ancestry, through base links.
 */
#include "object.h"

#include <cstring>
#include <vector>

namespace {

// A function-local static, so the list exists before the first Registrar uses it, in whatever
// order source files initialise.
std::vector<const CRuntimeClass*>& Registry() {
    static std::vector<const CRuntimeClass*> classes;
    return classes;
}

} // namespace

const CRuntimeClass CObject::classCObject = {"CObject", nullptr, nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const {
    return &classCObject;
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    // Starts at the class itself, which therefore counts as derived from itself.
    for (const CRuntimeClass* cls = this; cls; cls = cls->m_pBaseClass) {
        if (cls == base)
            return true;
    }
    return false;
}

const CRuntimeClass* CRuntimeClass::FromName(const char* className) {
    for (const CRuntimeClass* cls : Registry()) {
        if (std::strcmp(cls->m_lpszClassName, className) == 0)
            return cls;
    }
    return nullptr;
}

CRuntimeClass::Registrar::Registrar(const CRuntimeClass* cls) {
    Registry().push_back(cls);
}
