// The part of the document object model that views use to style a page
// drawn by the page engine: the document, its body element and the body's
// inline style. Each change becomes a small script run on the engine's
// current document.
#pragma once

#include "framework/com_defaults.h"

#include <string>

class EngineBrowser;

class EngineDocument final : public HtmlDocument2Defaults {
public:
    // A new document object with one reference, the caller's.
    static IDispatch* Create(EngineBrowser* pBrowser);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE get_body(IHTMLElement** p) override;
    // What is written between the document's opening and close replaces
    // it, as on the platform: the text is gathered, and the close hands it
    // to the engine as a whole new document.
    HRESULT STDMETHODCALLTYPE write(SAFEARRAY* psarray) override;
    HRESULT STDMETHODCALLTYPE close() override;

private:
    explicit EngineDocument(EngineBrowser* pBrowser);
    ~EngineDocument();

    ULONG m_cRef = 1;
    EngineBrowser* m_pBrowser;
    std::string m_written; // UTF-8
};

class EngineBodyElement final : public HtmlElementDefaults, public HtmlBodyElementDefaults {
public:
    explicit EngineBodyElement(EngineBrowser* pBrowser);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE get_style(IHTMLStyle** p) override;
    HRESULT STDMETHODCALLTYPE put_scroll(BSTR v) override;

private:
    ~EngineBodyElement();

    ULONG m_cRef = 1;
    EngineBrowser* m_pBrowser;
};

class EngineBodyStyle final : public HtmlStyleDefaults {
public:
    explicit EngineBodyStyle(EngineBrowser* pBrowser);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE put_overflow(BSTR v) override;
    HRESULT STDMETHODCALLTYPE put_border(BSTR v) override;

private:
    ~EngineBodyStyle();
    HRESULT SetProperty(const char* name, BSTR value);

    ULONG m_cRef = 1;
    EngineBrowser* m_pBrowser;
};
