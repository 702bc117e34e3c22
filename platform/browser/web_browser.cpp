// The browser object: navigation with its BeforeNavigate2 event, the event
// connection point, the pages shown, and what it tells its observer.
#include "web_browser.h"

#include "browser_fetch.h"

#include <ce/exdispid.h>
#include <ce/oleauto.h>
#include <ce/windows.h>
#include <ce_internal/device.h>
#include <ce_internal/text.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

constexpr size_t kMaxHistory = 100;  // pages kept for "back"

// Saves a download into "\My Documents"; the device path, or "" with the
// host path and the reason in `error`.
std::wstring SaveDownload(const std::string& address, const std::string& body, std::string* error) {
    std::wstring folder = L"\\My Documents";
    std::wstring devicePath = folder + L"\\" + ce::FromUtf8(DownloadFileName(address));
    std::string hostPath = ce::HostPath(devicePath);
    std::error_code ec;
    std::filesystem::create_directories(ce::HostPath(folder), ec);
    errno = 0;
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    if (out) {
        out.write(body.data(), static_cast<std::streamsize>(body.size()));
        out.close();
        if (out) return devicePath;
    }
    *error = "cannot write " + hostPath + ": " + (errno ? std::strerror(errno) : ec ? ec.message() : "write failed");
    return {};
}

}  // namespace

WebBrowser::WebBrowser(NavigationObserver& observer, std::function<void(std::wstring)> postNavigate,
                       const std::atomic<bool>* stop)
    : uiThread_(GetCurrentThreadId()), postNavigate_(std::move(postNavigate)), observer_(observer), stop_(stop) {}

HRESULT WebBrowser::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IWebBrowser2) {
        *ppv = static_cast<IWebBrowser2*>(this);
    } else if (riid == IID_IConnectionPointContainer) {
        *ppv = static_cast<IConnectionPointContainer*>(this);
    } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG WebBrowser::AddRef() {
    return ++refs_;
}

ULONG WebBrowser::Release() {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT WebBrowser::GetTypeInfoCount(UINT* pctinfo) {
    if (pctinfo) *pctinfo = 0;
    return S_OK;
}
HRESULT WebBrowser::GetTypeInfo(UINT, LCID, ITypeInfo**) {
    return E_NOTIMPL;
}
HRESULT WebBrowser::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}
HRESULT WebBrowser::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
    return DISP_E_MEMBERNOTFOUND;
}

// A helper's navigation: during an event on the browser's thread it runs
// once the event has returned; otherwise it goes through the browser's
// message queue like a typed address.
HRESULT WebBrowser::Navigate(BSTR URL, VARIANT*, VARIANT*, VARIANT*, VARIANT*) {
    if (!URL || !*URL) return E_INVALIDARG;
    std::wstring address(URL, SysStringLen(URL));
    if (busy_ && GetCurrentThreadId() == uiThread_) pending_.push_back(std::move(address));
    else postNavigate_(std::move(address));
    return S_OK;
}

HRESULT WebBrowser::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
    if (ppEnum) *ppEnum = nullptr;
    return E_NOTIMPL;
}

HRESULT WebBrowser::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    if (!ppCP) return E_POINTER;
    *ppCP = nullptr;
    if (riid != DIID_DWebBrowserEvents2) return CONNECT_E_NOCONNECTION;
    *ppCP = &eventPoint_;
    eventPoint_.AddRef();
    return S_OK;
}

void WebBrowser::NavigateAll(const std::wstring& address) {
    pending_.push_back(address);
    if (busy_) return;  // the running loop below takes it
    busy_ = true;
    while (!pending_.empty()) {
        std::wstring next = std::move(pending_.front());
        pending_.pop_front();
        std::string text = ce::ToUtf8(next);
        if (FireBeforeNavigate2(next)) {
            observer_.Cancelled(text);
            continue;
        }
        observer_.Navigating(text);
        Perform(next);
    }
    busy_ = false;
}

bool WebBrowser::Approve(const std::wstring& address) {
    busy_ = true;
    std::string text = ce::ToUtf8(address);
    bool cancelled = FireBeforeNavigate2(address);
    if (cancelled) observer_.Cancelled(text);
    else observer_.Navigating(text);
    busy_ = false;
    std::deque<std::wstring> asked = std::move(pending_);
    pending_.clear();
    for (std::wstring& next : asked) postNavigate_(std::move(next));
    return !cancelled;
}

void WebBrowser::Follow(size_t number) {
    if (history_.empty() || history_.back().second.links.empty()) {
        observer_.Refused("the page shown has no links");
        return;
    }
    const auto& links = history_.back().second.links;
    if (number < 1 || number > links.size()) {
        observer_.Refused("no link " + std::to_string(number) + " on this page (1-" + std::to_string(links.size()) +
                          ")");
        return;
    }
    NavigateAll(ce::FromUtf8(links[number - 1].address));
}

void WebBrowser::Back() {
    if (history_.size() < 2) {
        observer_.Refused("no page to go back to");
        return;
    }
    history_.pop_back();
    std::wstring previous = history_.back().first;
    history_.pop_back();  // it comes back when it is shown again
    NavigateAll(previous);
}

void WebBrowser::Reload() {
    if (history_.empty()) {
        observer_.Refused("no page to reload");
        return;
    }
    std::wstring current = history_.back().first;
    history_.pop_back();
    NavigateAll(current);
}

void WebBrowser::DisconnectSinks() {
    auto sinks = std::move(sinks_);
    sinks_.clear();
    for (auto& [cookie, sink] : sinks) sink->Release();
}

bool WebBrowser::FireBeforeNavigate2(const std::wstring& address) {
    VARIANT url, flags, frame, postData, headers;
    VariantInit(&url);
    url.vt = VT_BSTR;
    url.bstrVal = SysAllocString(address.c_str());
    VariantInit(&flags);
    flags.vt = VT_I4;
    flags.lVal = 0;
    VariantInit(&frame);
    VariantInit(&postData);
    VariantInit(&headers);
    VARIANT_BOOL cancel = VARIANT_FALSE;

    // The last argument comes first.
    VARIANT args[7];
    for (VARIANT& a : args) VariantInit(&a);
    args[6].vt = VT_DISPATCH;
    args[6].pdispVal = static_cast<IWebBrowser2*>(this);
    VARIANT* byRef[5] = {&url, &flags, &frame, &postData, &headers};
    for (int i = 0; i < 5; ++i) {
        args[5 - i].vt = VT_VARIANT | VT_BYREF;
        args[5 - i].pvarVal = byRef[i];
    }
    args[0].vt = VT_BOOL | VT_BYREF;
    args[0].pboolVal = &cancel;
    DISPPARAMS params{args, nullptr, 7, 0};
    Invoke(DISPID_BEFORENAVIGATE2, &params);
    VariantClear(&url);
    return cancel != VARIANT_FALSE;
}

void WebBrowser::FireAddressEvent(DISPID id, const std::wstring& address) {
    VARIANT url;
    VariantInit(&url);
    url.vt = VT_BSTR;
    url.bstrVal = SysAllocString(address.c_str());
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[1].vt = VT_DISPATCH;
    args[1].pdispVal = static_cast<IWebBrowser2*>(this);
    args[0].vt = VT_VARIANT | VT_BYREF;
    args[0].pvarVal = &url;
    DISPPARAMS params{args, nullptr, 2, 0};
    Invoke(id, &params);
    VariantClear(&url);
}

// Calls every sink; a sink advised or removed meanwhile does not disturb the round.
void WebBrowser::Invoke(DISPID id, DISPPARAMS* params) {
    std::vector<IDispatch*> sinks;
    for (auto& [cookie, sink] : sinks_) {
        sink->AddRef();
        sinks.push_back(sink);
    }
    for (IDispatch* sink : sinks) {
        sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, params, nullptr, nullptr, nullptr);
        sink->Release();
    }
}

void WebBrowser::Perform(const std::wstring& address) {
    std::string text = ce::ToUtf8(address);
    FetchControl control;
    control.progress = [&](const FetchProgress& progress) { observer_.Fetching(text, progress); };
    control.stop = stop_;
    FetchResult page = FetchAddress(text, control);
    lastFailed_ = true;
    if (!page.ok) {
        observer_.Failed(text, page.error);
        return;
    }
    FireAddressEvent(DISPID_NAVIGATECOMPLETE2, address);
    if (IsHtml(page.contentType)) {
        if (history_.size() >= kMaxHistory) history_.erase(history_.begin());
        history_.emplace_back(address, ParsePage(page.body, text));
        lastFailed_ = false;
        observer_.PageShown(text, page.status, page.body.size(), history_.back().second);
        FireAddressEvent(DISPID_DOCUMENTCOMPLETE, address);
        return;
    }
    if (page.status < 200 || page.status > 299) {
        observer_.Failed(text, "HTTP status " + std::to_string(page.status));
        return;
    }
    std::string error;
    std::wstring saved = SaveDownload(text, page.body, &error);
    if (saved.empty()) {
        observer_.Failed(text, error);
        return;
    }
    lastFailed_ = false;
    observer_.Saved(text, ce::ToUtf8(saved), page.body.size());
}

// --- the DWebBrowserEvents2 connection point ---------------------------------

HRESULT WebBrowser::EventPoint::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
        *ppv = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}
ULONG WebBrowser::EventPoint::AddRef() {
    return owner_->AddRef();
}
ULONG WebBrowser::EventPoint::Release() {
    return owner_->Release();
}
HRESULT WebBrowser::EventPoint::GetConnectionInterface(IID* pIID) {
    if (!pIID) return E_POINTER;
    *pIID = DIID_DWebBrowserEvents2;
    return S_OK;
}
HRESULT WebBrowser::EventPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
    if (!ppCPC) return E_POINTER;
    *ppCPC = owner_;
    owner_->AddRef();
    return S_OK;
}

// Subscribes a sink that answers DWebBrowserEvents2 (or IDispatch).
HRESULT WebBrowser::EventPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
    if (!pdwCookie) return E_POINTER;
    *pdwCookie = 0;
    if (!pUnkSink) return E_POINTER;
    IDispatch* sink = nullptr;
    if (FAILED(pUnkSink->QueryInterface(DIID_DWebBrowserEvents2, reinterpret_cast<void**>(&sink))) &&
        FAILED(pUnkSink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&sink)))) {
        return CONNECT_E_CANNOTCONNECT;
    }
    DWORD cookie = owner_->nextCookie_++;
    owner_->sinks_.emplace_back(cookie, sink);
    *pdwCookie = cookie;
    return S_OK;
}

HRESULT WebBrowser::EventPoint::Unadvise(DWORD dwCookie) {
    auto& sinks = owner_->sinks_;
    for (auto it = sinks.begin(); it != sinks.end(); ++it) {
        if (it->first == dwCookie) {
            IDispatch* sink = it->second;
            sinks.erase(it);
            sink->Release();
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

HRESULT WebBrowser::EventPoint::EnumConnections(IEnumConnections** ppEnum) {
    if (ppEnum) *ppEnum = nullptr;
    return E_NOTIMPL;
}
