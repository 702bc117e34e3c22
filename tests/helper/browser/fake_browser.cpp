// The recording browser of the helper object's tests.
#include "fake_browser.h"

#include <ce/exdispid.h>
#include <ce/oleauto.h>

// Answers the helper's COM queries as the options say and records its calls in public fields that
// a test reads afterwards. A test passes site() to SetSite, Advise is reached through
// FindConnectionPoint, and the sink stored there is the one FireBeforeNavigate2 calls, so an event
// needs a successful Advise first. While the event runs, cancelDuringEvent lets Navigate note the
// state of the cancel flag at that moment.
HRESULT FakeBrowser::QueryInterface(REFIID riid, void** ppv) {
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
        *ppv = static_cast<IWebBrowser2*>(this);
    } else if (IsEqualIID(riid, IID_IWebBrowser2)) {
        ++browserQueries;
        if (options_.answersBrowser) *ppv = static_cast<IWebBrowser2*>(this);
    } else if (IsEqualIID(riid, IID_IConnectionPointContainer)) {
        if (options_.offersEvents) *ppv = static_cast<IConnectionPointContainer*>(this);
    }
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

HRESULT FakeBrowser::Navigate(BSTR URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                              VARIANT* Headers) {
    navigations.emplace_back(URL, SysStringLen(URL));
    navigateArgsNull.push_back(!Flags && !TargetFrameName && !PostData && !Headers);
    // Outside an event the pointer is null and VARIANT_FALSE is stored, so a call adds one entry
    // to each of the three vectors.
    cancelAtNavigate.push_back(cancelDuringEvent ? *cancelDuringEvent : VARIANT_FALSE);
    return S_OK;
}

HRESULT FakeBrowser::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    if (!IsEqualIID(riid, DIID_DWebBrowserEvents2)) return CONNECT_E_NOCONNECTION;
    *ppCP = this;
    AddRef();
    return S_OK;
}

HRESULT FakeBrowser::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
    // Counted before the result is chosen, so refused attempts show up too.
    ++advises;
    if (FAILED(options_.adviseResult)) return options_.adviseResult;
    // The query hands over a counted reference, which the test has to release.
    HRESULT hr = pUnkSink->QueryInterface(DIID_DWebBrowserEvents2, reinterpret_cast<void**>(&sink));
    if (FAILED(hr)) return CONNECT_E_CANNOTCONNECT;
    *pdwCookie = static_cast<DWORD>(advises);
    return S_OK;
}

HRESULT FakeBrowser::FireBeforeNavigate2(const std::wstring& address, VARIANT_BOOL* cancel, IDispatch* eventSource) {
    VARIANT url, empty[4];
    VariantInit(&url);
    url.vt = VT_BSTR;
    url.bstrVal = SysAllocString(address.c_str());
    for (VARIANT& v : empty) VariantInit(&v);
    VARIANT args[7];
    for (VARIANT& v : args) VariantInit(&v);
    args[6].vt = VT_DISPATCH;
    args[6].pdispVal = eventSource ? eventSource : static_cast<IWebBrowser2*>(this);
    args[5].vt = VT_VARIANT | VT_BYREF;
    args[5].pvarVal = &url;
    for (int i = 0; i < 4; ++i) {
        // Dispatch arguments are stored last to first: i = 0 fills args[4] and i = 3 fills
        // args[1], which leaves args[0] for the cancel flag.
        args[4 - i].vt = VT_VARIANT | VT_BYREF;
        args[4 - i].pvarVal = &empty[i];
    }
    args[0].vt = VT_BOOL | VT_BYREF;
    args[0].pboolVal = cancel;
    cancelDuringEvent = cancel;
    DISPPARAMS params{args, nullptr, 7, 0};
    HRESULT hr = sink->Invoke(DISPID_BEFORENAVIGATE2, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    cancelDuringEvent = nullptr;
    VariantClear(&url);
    return hr;
}
