// A browser for the helper object's tests: it answers IWebBrowser2 and the
// event connection point as configured, and records what the helper does.
#pragma once
#include <ce/exdisp.h>

#include <string>
#include <vector>

class FakeBrowser final : public IWebBrowser2, public IConnectionPointContainer, public IConnectionPoint {
public:
    struct Options {
        bool answersBrowser = true;      // QueryInterface(IWebBrowser2) succeeds
        bool offersEvents = true;        // QueryInterface(IConnectionPointContainer) succeeds
        HRESULT adviseResult = S_OK;
    };
    explicit FakeBrowser(Options options) : options_(options) {}
    FakeBrowser() : FakeBrowser(Options{}) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Navigate(BSTR URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                                       VARIANT* Headers) override;
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;
    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

    // The site to hand to SetSite: the browser's own pointer, as the browser does.
    IUnknown* site() { return static_cast<IWebBrowser2*>(this); }
    // Raises BeforeNavigate2 through the advised sink as the browser does;
    // returns Invoke's result and puts the cancel flag into *cancel.
    HRESULT FireBeforeNavigate2(const std::wstring& address, VARIANT_BOOL* cancel, IDispatch* eventSource = nullptr);

    long refs = 0;
    int browserQueries = 0;
    int advises = 0;
    IDispatch* sink = nullptr;               // the advised sink (referenced)
    std::vector<std::wstring> navigations;   // Navigate's addresses
    std::vector<bool> navigateArgsNull;      // true when all four variants were null
    VARIANT_BOOL* cancelDuringEvent = nullptr;
    std::vector<VARIANT_BOOL> cancelAtNavigate;

private:
    Options options_;
};
