#include "engine_document.h"

#include "engine_browser.h"
#include "engine-protocol/engine_protocol.h"
#include "framework/text.h"

namespace {

std::string Utf8FromBstr(BSTR value) {
    return Utf8FromWide(value ? value : L"");
}

template <typename Interface, typename Object> HRESULT Hand(Object* object, void** ppv) {
    *ppv = static_cast<Interface*>(object);
    object->AddRef();
    return S_OK;
}

} // namespace

// --- Document -------------------------------------------------------------------

IDispatch* EngineDocument::Create(EngineBrowser* pBrowser) {
    return new EngineDocument(pBrowser);
}

EngineDocument::EngineDocument(EngineBrowser* pBrowser) : m_pBrowser(pBrowser) {
    m_pBrowser->AddRef();
}

EngineDocument::~EngineDocument() {
    m_pBrowser->Release();
}

HRESULT EngineDocument::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IHTMLDocument ||
        riid == IID_IHTMLDocument2)
        return Hand<IHTMLDocument2>(this, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG EngineDocument::AddRef() {
    return ++m_cRef;
}

ULONG EngineDocument::Release() {
    const ULONG count = --m_cRef;
    if (count == 0)
        delete this;
    return count;
}

HRESULT EngineDocument::get_body(IHTMLElement** p) {
    if (!p)
        return E_POINTER;
    *p = new EngineBodyElement(m_pBrowser);
    return S_OK;
}

HRESULT EngineDocument::write(SAFEARRAY* psarray) {
    if (!psarray || SafeArrayGetDim(psarray) != 1)
        return E_INVALIDARG;
    LONG first = 0, last = -1;
    SafeArrayGetLBound(psarray, 1, &first);
    SafeArrayGetUBound(psarray, 1, &last);
    for (LONG i = first; i <= last; ++i) {
        VARIANT item;
        VariantInit(&item);
        VARIANT text;
        VariantInit(&text);
        if (SUCCEEDED(SafeArrayGetElement(psarray, &i, &item)) &&
            SUCCEEDED(VariantChangeType(&text, &item, 0, VT_BSTR)))
            m_written += Utf8FromBstr(text.bstrVal);
        VariantClear(&text);
        VariantClear(&item);
    }
    return S_OK;
}

HRESULT EngineDocument::close() {
    const std::string script = "document.open(); document.write(" +
                               engine::ScriptStringLiteral(m_written) + "); document.close();";
    m_written.clear();
    m_pBrowser->RunScript(script);
    return S_OK;
}

// --- Body element -------------------------------------------------------------------

EngineBodyElement::EngineBodyElement(EngineBrowser* pBrowser) : m_pBrowser(pBrowser) {
    m_pBrowser->AddRef();
}

EngineBodyElement::~EngineBodyElement() {
    m_pBrowser->Release();
}

HRESULT EngineBodyElement::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IHTMLElement)
        return Hand<IHTMLElement>(this, ppv);
    if (riid == IID_IHTMLBodyElement)
        return Hand<IHTMLBodyElement>(this, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG EngineBodyElement::AddRef() {
    return ++m_cRef;
}

ULONG EngineBodyElement::Release() {
    const ULONG count = --m_cRef;
    if (count == 0)
        delete this;
    return count;
}

HRESULT EngineBodyElement::get_style(IHTMLStyle** p) {
    if (!p)
        return E_POINTER;
    *p = new EngineBodyStyle(m_pBrowser);
    return S_OK;
}

HRESULT EngineBodyElement::put_scroll(BSTR v) {
    // The body's scroll attribute "no" takes the page's scroll bars away;
    // the engine knows no such attribute, so the document's overflow does it.
    const std::string value = Utf8FromBstr(v);
    std::string script = "if (document.body) { document.body.setAttribute(\"scroll\", " +
                         engine::ScriptStringLiteral(value) + ");";
    if (value == "no")
        script += " document.documentElement.style.overflow = \"hidden\";";
    script += " }";
    m_pBrowser->RunScript(script);
    return S_OK;
}

// --- Inline style of the body ----------------------------------------------------------

EngineBodyStyle::EngineBodyStyle(EngineBrowser* pBrowser) : m_pBrowser(pBrowser) {
    m_pBrowser->AddRef();
}

EngineBodyStyle::~EngineBodyStyle() {
    m_pBrowser->Release();
}

HRESULT EngineBodyStyle::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IHTMLStyle)
        return Hand<IHTMLStyle>(this, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG EngineBodyStyle::AddRef() {
    return ++m_cRef;
}

ULONG EngineBodyStyle::Release() {
    const ULONG count = --m_cRef;
    if (count == 0)
        delete this;
    return count;
}

HRESULT EngineBodyStyle::put_overflow(BSTR v) {
    return SetProperty("overflow", v);
}

HRESULT EngineBodyStyle::put_border(BSTR v) {
    return SetProperty("border", v);
}

HRESULT EngineBodyStyle::SetProperty(const char* name, BSTR value) {
    m_pBrowser->RunScript(std::string("if (document.body) document.body.style.") + name + " = " +
                          engine::ScriptStringLiteral(Utf8FromBstr(value)) + ";");
    return S_OK;
}
