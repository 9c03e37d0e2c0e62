// Root classes: run-time class names and dynamic creation.
#pragma once

class CObject;

// Each class has one static object of this type, and classes are told apart by its address, not by
// name.
struct CRuntimeClass {
    const char* m_lpszClassName;
    // Null for classes declared with IMPLEMENT_DYNAMIC, which can be named but not created.
    CObject* (*m_pfnCreateObject)();
    // Null only at the root, where IsDerivedFrom stops.
    const CRuntimeClass* m_pBaseClass;

    // Makes a new object of this class, or null when it has no creator.
    CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
    bool IsDerivedFrom(const CRuntimeClass* base) const;
    // The registered class of that name, or null.
    static const CRuntimeClass* FromName(const char* className);

    // Registration of every class declared with IMPLEMENT_DYNAMIC/DYNCREATE.
    struct Registrar {
        // Keeps the pointer, so cls must live as long as the program.
        explicit Registrar(const CRuntimeClass* cls);
    };
};

class CObject {
public:
    // Virtual so that an object from CreateObject can be deleted through its CObject pointer.
    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    bool IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }
    static const CRuntimeClass classCObject;
};

// RUNTIME_CLASS(CWnd) becomes (&CWnd::classCWnd), so the argument must be a bare class name
// without a namespace.
#define RUNTIME_CLASS(cls) (&cls::class##cls)

#define DECLARE_DYNAMIC(cls)                                                                       \
public:                                                                                            \
    static const CRuntimeClass class##cls;                                                         \
    const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(cls)                                                                     \
    DECLARE_DYNAMIC(cls)                                                                           \
    static CObject* CreateObject();

// Belongs in one source file for each class, as it defines static members. The registrar runs
// during static initialisation, so FromName may miss classes until that is over.
#define TK_IMPLEMENT_RUNTIMECLASS(cls, base, creator)                                              \
    const CRuntimeClass cls::class##cls = {#cls, creator, RUNTIME_CLASS(base)};                    \
    const CRuntimeClass* cls::GetRuntimeClass() const {                                            \
        return RUNTIME_CLASS(cls);                                                                 \
    }                                                                                              \
    static const CRuntimeClass::Registrar tk_register_##cls(RUNTIME_CLASS(cls));

#define IMPLEMENT_DYNAMIC(cls, base) TK_IMPLEMENT_RUNTIMECLASS(cls, base, nullptr)

// Needs a default constructor; the caller owns the new object.
#define IMPLEMENT_DYNCREATE(cls, base)                                                             \
    CObject* cls::CreateObject() {                                                                 \
        return new cls;                                                                            \
    }                                                                                              \
    TK_IMPLEMENT_RUNTIMECLASS(cls, base, &cls::CreateObject)
