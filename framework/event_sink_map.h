// Event-sink maps: static tables that route the events an embedded control
// fires through IDispatch::Invoke to member functions with typed parameters,
// each table chained to its base class's table.
//
//   BEGIN_EVENTSINK_MAP(CMyView, CHtmlView)
//   ON_EVENT(CMyView, AFX_IDW_PANE_FIRST, DISPID_NEWWINDOW3, OnNewWindow3,
//            IDispatch**, BOOL*, unsigned long, LPCSTR, LPCSTR)
//   END_EVENTSINK_MAP()
//
// The parameter list must be the handler's own, which the compiler checks.
#pragma once

#include "cstring.h"
#include "text.h"

#include <windows.h>

#include <oleauto.h>

#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

class CCmdTarget;

namespace eventsink {

// Unpacks the arguments of one event and runs the entry's member function.
using Thunk = HRESULT (*)(CCmdTarget* target, DISPPARAMS* params);

struct Entry {
    UINT ctrlId;
    DISPID dispid;
    Thunk thunk; // null ends a table
};

struct Map {
    const Map* (*base)();
    const Entry* entries;
};

// The first entry in the chain, most derived class first, for that event.
const Entry* FindEvent(const Map* map, UINT ctrlId, DISPID dispid);

// Controls pass a by-reference parameter as a reference to a variant that
// holds the value; this is the variant that holds the value.
inline VARIANTARG* Unwrap(VARIANTARG* arg) {
    return arg->vt == (VT_BYREF | VT_VARIANT) && arg->pvarVal ? arg->pvarVal : arg;
}

// One parameter of a handler, read from its variant before the call and, for
// out-parameters, written back after it. Unknown types do not compile.
template <typename T> class Param;

// Narrow text in the system's code page, from a string of the control.
template <> class Param<LPCSTR> {
public:
    explicit Param(VARIANTARG* arg) {
        VARIANTARG* value = Unwrap(arg);
        if (value->vt == VT_BSTR)
            m_text = TextFromWide(value->bstrVal);
        else if (value->vt == (VT_BYREF | VT_BSTR) && value->pbstrVal)
            m_text = TextFromWide(*value->pbstrVal);
    }
    LPCSTR Get() const { return m_text.c_str(); }
    void WriteBack() {}

private:
    std::string m_text;
};

template <> class Param<const CString&> {
public:
    explicit Param(VARIANTARG* arg) : m_text(arg) {}
    const CString& Get() {
        m_string = m_text.Get();
        return m_string;
    }
    void WriteBack() {}

private:
    Param<LPCSTR> m_text;
    CString m_string;
};

// Numbers, converted by the automation rules whatever integer type they come in.
template <typename T>
requires std::is_integral_v<T>
class Param<T> {
public:
    explicit Param(VARIANTARG* arg) {
        VARIANT converted;
        VariantInit(&converted);
        if (SUCCEEDED(VariantChangeType(&converted, Unwrap(arg), 0, VT_I8)))
            m_value = static_cast<T>(converted.llVal);
    }
    T Get() const { return m_value; }
    void WriteBack() {}

private:
    T m_value = 0;
};

// The control's object, not owned by the handler.
template <> class Param<IDispatch*> {
public:
    explicit Param(VARIANTARG* arg) {
        VARIANTARG* value = Unwrap(arg);
        if (value->vt == VT_DISPATCH)
            m_pDisp = value->pdispVal;
        else if (value->vt == (VT_BYREF | VT_DISPATCH) && value->ppdispVal)
            m_pDisp = *value->ppdispVal;
    }
    IDispatch* Get() const { return m_pDisp; }
    void WriteBack() {}

private:
    IDispatch* m_pDisp = nullptr;
};

// An object the handler may hand back (a new window's browser): the handler
// writes straight into the control's own slot.
template <> class Param<IDispatch**> {
public:
    explicit Param(VARIANTARG* arg) {
        VARIANTARG* value = Unwrap(arg);
        if (value->vt == (VT_BYREF | VT_DISPATCH))
            m_ppDisp = value->ppdispVal;
        else if (value->vt == VT_DISPATCH)
            m_ppDisp = &value->pdispVal;
    }
    IDispatch** Get() { return m_ppDisp ? m_ppDisp : &m_unused; }
    void WriteBack() {}

private:
    IDispatch** m_ppDisp = nullptr;
    IDispatch* m_unused = nullptr;
};

// A flag the handler may set (Cancel): the control reads it back as a
// variant boolean, so TRUE must become VARIANT_TRUE, not 1.
template <> class Param<BOOL*> {
public:
    explicit Param(VARIANTARG* arg) {
        VARIANTARG* value = Unwrap(arg);
        if (value->vt == (VT_BYREF | VT_BOOL) && value->pboolVal)
            m_pTarget = value->pboolVal;
        else if (value->vt == VT_BOOL)
            m_pTarget = &value->boolVal;
        m_value = m_pTarget && *m_pTarget != VARIANT_FALSE;
    }
    BOOL* Get() { return &m_value; }
    void WriteBack() {
        if (m_pTarget)
            *m_pTarget = m_value ? VARIANT_TRUE : VARIANT_FALSE;
    }

private:
    VARIANT_BOOL* m_pTarget = nullptr;
    BOOL m_value = FALSE;
};

// Arguments come in reverse order: the first parameter is the last variant.
template <typename T, typename... Args, size_t... I>
HRESULT CallHandler(T* self, void (T::*handler)(Args...), DISPPARAMS* params,
                    std::index_sequence<I...>) {
    if (params->cArgs < sizeof...(Args))
        return DISP_E_BADPARAMCOUNT;
    std::tuple<Param<Args>...> args{Param<Args>(&params->rgvarg[params->cArgs - 1 - I])...};
    (self->*handler)(std::get<I>(args).Get()...);
    (std::get<I>(args).WriteBack(), ...);
    return S_OK;
}

template <typename T, typename... Args>
HRESULT CallHandler(T* self, void (T::*handler)(Args...), DISPPARAMS* params) {
    return CallHandler(self, handler, params, std::index_sequence_for<Args...>{});
}

} // namespace eventsink

#define DECLARE_EVENTSINK_MAP()                                                                    \
protected:                                                                                         \
    static const eventsink::Map* GetThisEventSinkMap();                                            \
    const eventsink::Map* GetEventSinkMap() const override;

#define BEGIN_EVENTSINK_MAP(theClass, baseClass)                                                   \
    const eventsink::Map* theClass::GetEventSinkMap() const {                                      \
        return GetThisEventSinkMap();                                                              \
    }                                                                                              \
    const eventsink::Map* theClass::GetThisEventSinkMap() {                                        \
        using ThisClass [[maybe_unused]] = theClass;                                               \
        using TheBaseClass = baseClass;                                                            \
        static const eventsink::Entry entries[] = {

#define END_EVENTSINK_MAP()                                                                        \
    { 0, 0, nullptr }                                                                              \
    }                                                                                              \
    ;                                                                                              \
    static const eventsink::Map map = {&TheBaseClass::GetThisEventSinkMap, entries};               \
    return &map;                                                                                   \
    }

// The handler `theClass::memberFn` takes exactly the listed parameter types
// and returns nothing.
#define ON_EVENT(theClass, id, dispid, memberFn, ...)                                              \
    {id, dispid, [](CCmdTarget* tk_target, DISPPARAMS* tk_params) -> HRESULT {                     \
         static_assert(                                                                            \
             std::is_same_v<void (theClass::*)(__VA_ARGS__), decltype(&theClass::memberFn)>,       \
             "ON_EVENT: the parameter list differs from the handler's");                           \
         return eventsink::CallHandler(static_cast<theClass*>(tk_target), &theClass::memberFn,     \
                                       tk_params);                                                 \
     }},
