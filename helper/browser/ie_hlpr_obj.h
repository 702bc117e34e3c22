// IEHlprObj, the browser helper object: sited in the browser, it hears each
// BeforeNavigate2 event and hands video links to the load dispatcher.
#pragma once
#include <ce/exdisp.h>

#include <atomic>

extern "C" {
extern const CLSID CLSID_IEHlprObj;
extern const IID IID_IIEHlprObj;
}

// The class's own interface: no methods; it is the object's identity.
struct IIEHlprObj : IUnknown {};

class IEHlprObj {
public:
    // One reference, held by the creator; one lock on the module.
    IEHlprObj();
    ~IEHlprObj();
    IEHlprObj(const IEHlprObj&) = delete;
    IEHlprObj& operator=(const IEHlprObj&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv);
    ULONG AddRef();
    ULONG Release();
    HRESULT SetSite(IUnknown* site);
    HRESULT GetSite(REFIID riid, void** ppvSite);
    void OnBeforeNavigate2(IDispatch* pDisp, VARIANT* url, VARIANT* flags, VARIANT* targetFrameName,
                           VARIANT* postData, VARIANT* headers, VARIANT_BOOL* cancel);

private:
    // First of the object's parts: the site interface.
    struct SitePart final : IObjectWithSite {
        explicit SitePart(IEHlprObj* o) : owner(o) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
        ULONG STDMETHODCALLTYPE AddRef() override;
        ULONG STDMETHODCALLTYPE Release() override;
        HRESULT STDMETHODCALLTYPE SetSite(IUnknown* site) override;
        HRESULT STDMETHODCALLTYPE GetSite(REFIID riid, void** ppvSite) override;
        IEHlprObj* owner;
    };
    // Second: the event sink, with an identity of its own towards the browser.
    struct EventSink final : IDispatch {
        explicit EventSink(IEHlprObj* o) : owner(o) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
        ULONG STDMETHODCALLTYPE AddRef() override;
        ULONG STDMETHODCALLTYPE Release() override;
        HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
        HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
        HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                                DISPID* ids) override;
        HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                                         VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) override;
        IEHlprObj* owner;
        DWORD cookie = 0;  // 0 until the sink is advised
    };
    // Third: the class's own interface, the object's identity.
    struct OwnPart final : IIEHlprObj {
        explicit OwnPart(IEHlprObj* o) : owner(o) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
        ULONG STDMETHODCALLTYPE AddRef() override;
        ULONG STDMETHODCALLTYPE Release() override;
        IEHlprObj* owner;
    };

    bool AdviseSink(IUnknown* site);
    HRESULT InvokeBeforeNavigate2(DISPPARAMS* params, UINT* argErr);

    SitePart site_{this};
    EventSink sink_{this};
    OwnPart self_{this};
    IWebBrowser2* browser_ = nullptr;  // owned
    std::atomic<ULONG> refs_{1};
};
