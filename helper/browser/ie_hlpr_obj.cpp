// The browser helper object: its interfaces, its subscription to the
// browser's events and the BeforeNavigate2 handler.
#include "browser/ie_hlpr_obj.h"

#include "browser/com_server.h"
#include "browser/load_dispatch.h"
#include "sites/classify_link.h"
#include "sites/resolvers.h"

#include <ce/exdispid.h>
#include <ce/windows.h>

extern "C" {
const CLSID CLSID_IEHlprObj = {0x93AFDD66, 0xD450, 0x42F5, {0x99, 0x97, 0x1E, 0x58, 0xC5, 0x58, 0x22, 0x92}};
const IID IID_IIEHlprObj = {0xC1B27B94, 0xDBAF, 0x48F3, {0xA3, 0xE0, 0xC8, 0x70, 0x35, 0x13, 0x1E, 0x9D}};
}

namespace {

// Number of arguments BeforeNavigate2 carries.
constexpr UINT kBeforeNavigate2Args = 7;

// The wide text a variant holds (by value or by reference); null when it holds none.
LPCWSTR VariantText(const VARIANT* v) {
    if (!v) return nullptr;
    if (v->vt == VT_BSTR) return v->bstrVal ? v->bstrVal : L"";
    if (v->vt == (VT_BSTR | VT_BYREF) && v->pbstrVal) return *v->pbstrVal ? *v->pbstrVal : L"";
    return nullptr;
}

}  // namespace

IEHlprObj::IEHlprObj() {
    LockModule();
}

IEHlprObj::~IEHlprObj() {
    if (browser_) browser_->Release();
    UnlockModule();
}

HRESULT IEHlprObj::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IIEHlprObj)) {
        *ppv = static_cast<IIEHlprObj*>(&self_);
    } else if (IsEqualIID(riid, IID_IObjectWithSite)) {
        *ppv = static_cast<IObjectWithSite*>(&site_);
    } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG IEHlprObj::AddRef() {
    return ++refs_;
}

ULONG IEHlprObj::Release() {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

// Keeps the browser interface of a new site and subscribes to its events once.
HRESULT IEHlprObj::SetSite(IUnknown* site) {
    if (!site) return S_OK;
    if (site != static_cast<IUnknown*>(browser_)) {
        IWebBrowser2* browser = nullptr;
        if (FAILED(site->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser)))) browser = nullptr;
        IWebBrowser2* previous = browser_;
        browser_ = browser;
        if (previous) previous->Release();
    }
    if (browser_ && sink_.cookie == 0 && !AdviseSink(site)) {
        MessageBoxW(nullptr, L"Failure sinking events from IWebBrowser2", L"Ombrix", MB_OK);
    }
    return S_OK;
}

// Subscribes the sink to the site's DWebBrowserEvents2 connection point.
bool IEHlprObj::AdviseSink(IUnknown* site) {
    IConnectionPointContainer* container = nullptr;
    if (FAILED(site->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container))) ||
        !container) {
        return false;
    }
    IConnectionPoint* point = nullptr;
    HRESULT hr = container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point);
    container->Release();
    if (FAILED(hr) || !point) return false;
    DWORD cookie = 0;
    hr = point->Advise(static_cast<IDispatch*>(&sink_), &cookie);
    point->Release();
    if (FAILED(hr)) return false;
    sink_.cookie = cookie;
    return true;
}

// The object keeps no site for this method.
HRESULT IEHlprObj::GetSite(REFIID, void** ppvSite) {
    if (!ppvSite) return E_POINTER;
    *ppvSite = nullptr;
    return E_FAIL;
}

// Lets the browser navigate to ordinary links; for video links starts the
// load and cancels the navigation, replacing it by the found stream address
// for "Save video".
void IEHlprObj::OnBeforeNavigate2(IDispatch* pDisp, VARIANT* url, VARIANT*, VARIANT*, VARIANT*, VARIANT*,
                                  VARIANT_BOOL* cancel) {
    WCHAR result[ResultCapacity];
    WCHAR link[LinkCapacity];
    result[0] = 0;
    LPCWSTR address = VariantText(url);
    if (!address) return;
    SiteKind kind = ClassifyLink(address, link);
    if (kind == KindNone) return;
    if (!StartLoad(kind, link, result)) return;
    result[ResultCapacity - 1] = 0;

    IWebBrowser2* browser = nullptr;
    if (result[0] && pDisp &&
        FAILED(pDisp->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser)))) {
        browser = nullptr;
    }
    if (browser) {
        BSTR target = SysAllocString(result);
        if (target) {
            browser->Navigate(target, nullptr, nullptr, nullptr, nullptr);
            SysFreeString(target);
        }
    }
    if (cancel) *cancel = VARIANT_TRUE;
    if (browser) browser->Release();
}

// Converts BeforeNavigate2's arguments to the handler's types: a dispatch
// pointer, five variants by reference, a boolean by reference.
HRESULT IEHlprObj::InvokeBeforeNavigate2(DISPPARAMS* params, UINT* argErr) {
    if (!params || params->cArgs != kBeforeNavigate2Args || !params->rgvarg) return DISP_E_BADPARAMCOUNT;
    VARIANT* args = params->rgvarg;  // last argument first
    auto mismatch = [argErr](UINT index) {
        if (argErr) *argErr = index;
        return DISP_E_TYPEMISMATCH;
    };

    IDispatch* pDisp = nullptr;
    VARIANT& first = args[6];
    if (first.vt == VT_DISPATCH) pDisp = first.pdispVal;
    else if (first.vt == (VT_DISPATCH | VT_BYREF) && first.ppdispVal) pDisp = *first.ppdispVal;
    else if (first.vt != VT_EMPTY && first.vt != VT_NULL) return mismatch(6);

    VARIANT* byRef[5];
    for (UINT i = 0; i < 5; ++i) {
        VARIANT& arg = args[5 - i];
        byRef[i] = (arg.vt == (VT_VARIANT | VT_BYREF)) ? arg.pvarVal : &arg;
    }
    if (args[0].vt != (VT_BOOL | VT_BYREF)) return mismatch(0);

    OnBeforeNavigate2(pDisp, byRef[0], byRef[1], byRef[2], byRef[3], byRef[4], args[0].pboolVal);
    return S_OK;
}

// --- IObjectWithSite ----------------------------------------------------------

HRESULT IEHlprObj::SitePart::QueryInterface(REFIID riid, void** ppv) {
    return owner->QueryInterface(riid, ppv);
}
ULONG IEHlprObj::SitePart::AddRef() {
    return owner->AddRef();
}
ULONG IEHlprObj::SitePart::Release() {
    return owner->Release();
}
HRESULT IEHlprObj::SitePart::SetSite(IUnknown* site) {
    return owner->SetSite(site);
}
HRESULT IEHlprObj::SitePart::GetSite(REFIID riid, void** ppvSite) {
    return owner->GetSite(riid, ppvSite);
}

// --- The DWebBrowserEvents2 sink -----------------------------------------------

// Answers only IUnknown, IDispatch and DWebBrowserEvents2, each with the sink.
HRESULT IEHlprObj::EventSink::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
        IsEqualIID(riid, DIID_DWebBrowserEvents2)) {
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}
ULONG IEHlprObj::EventSink::AddRef() {
    return owner->AddRef();
}
ULONG IEHlprObj::EventSink::Release() {
    return owner->Release();
}
HRESULT IEHlprObj::EventSink::GetTypeInfoCount(UINT*) {
    return E_NOTIMPL;
}
HRESULT IEHlprObj::EventSink::GetTypeInfo(UINT, LCID, ITypeInfo**) {
    return E_NOTIMPL;
}
HRESULT IEHlprObj::EventSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}

// The event map: BeforeNavigate2 goes to its handler; DocumentComplete,
// TitleChange, NavigateComplete2 and every other event are accepted and ignored.
HRESULT IEHlprObj::EventSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT* argErr) {
    if (id == DISPID_BEFORENAVIGATE2) return owner->InvokeBeforeNavigate2(params, argErr);
    return S_OK;
}

// --- IIEHlprObj -----------------------------------------------------------------

HRESULT IEHlprObj::OwnPart::QueryInterface(REFIID riid, void** ppv) {
    return owner->QueryInterface(riid, ppv);
}
ULONG IEHlprObj::OwnPart::AddRef() {
    return owner->AddRef();
}
ULONG IEHlprObj::OwnPart::Release() {
    return owner->Release();
}
