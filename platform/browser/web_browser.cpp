// The browser object: navigation with its BeforeNavigate2 event, the event
// connection point, the pages shown, and what it tells its observer.
#include "web_browser.h"

#include "browser_fetch.h"
#include "part_file.h"

#include <ce/exdispid.h>
#include <ce/oleauto.h>
#include <ce/windows.h>
#include <ce_internal/device.h>
#include <ce_internal/http_address.h>
#include <ce_internal/text.h>

#include <utility>

namespace {

// Runs navigations one after another and keeps the pages they show. NavigateAll takes addresses
// from pending_, lets the event sinks cancel each one, and hands the rest to Perform, which
// fetches into a NavigationBody and then either adds a page to history_ or commits a download.
// Follow, Back and Reload pick their address from history_ and go the same way. busy_ marks that
// events may be running, so that a navigation asked for by a sink waits its turn instead of
// nesting. Sinks come and go through the connection point at the end.
constexpr size_t kMaxHistory = 100;  // pages kept for "back"
// Largest page the browser reads (a download may have any size).
constexpr uint64_t kMaxPageBytes = 64u * 1024 * 1024;

// Where a navigation's answer goes: an HTML page into memory to be shown,
// anything else with a success status into \My Documents through its .part.
class NavigationBody final : public BodySink {
public:
    explicit NavigationBody(const std::string& address) : address_(address) {}

    // The content type is looked at before the status, so an HTML error page is shown like any
    // other page, while a 404 with another type fails here and no file is created.
    bool Begin(long status, const std::string& contentType, uint64_t length, std::string* why) override {
        page_ = IsHtml(contentType);
        if (page_) {
            if (length <= kMaxPageBytes) return true;
            *why = "the page is larger than the browser shows (" + std::to_string(length) + " bytes)";
            return false;
        }
        if (status < 200 || status > 299) {
            *why = "HTTP status " + std::to_string(status);
            return false;
        }
        devicePath_ = L"\\My Documents\\" + ce::FromUtf8(DownloadFileName(address_));
        return file_.Open(ce::HostPath(devicePath_), why);
    }

    bool Take(std::string_view piece, std::string* why) override {
        if (!page_) return file_.Write(piece, why);
        // What arrives is counted as well, so the limit holds even if the announced length was
        // smaller. A body of exactly 67,108,864 bytes still fits.
        if (body_.size() + piece.size() > kMaxPageBytes) {
            *why = "the page is larger than the browser shows (over " + std::to_string(kMaxPageBytes) + " bytes)";
            return false;
        }
        body_.append(piece);
        return true;
    }

    bool IsPage() const { return page_; }
    const std::string& Html() const { return body_; }
    const std::wstring& DevicePath() const { return devicePath_; }
    // Only for a download: a page never opened file_, so IsPage has to be asked first.
    bool Commit(std::string* why) { return file_.Commit(why); }

private:
    // A reference, so the string given to the constructor must outlive this object; in Perform it
    // is a local declared before the body.
    const std::string& address_;
    bool page_ = false;
    std::string body_;
    std::wstring devicePath_;
    // If the navigation ends without Commit, this member's destructor removes the .part.
    PartFile file_;
};

// An http address with user info goes to its host with the user info left
// out, also of every line that names it.
std::wstring WithoutUserInfo(std::wstring address) {
    // An address that does not parse as http, or has no user info, is returned unchanged.
    auto parsed = ce::ParseHttpAddress(ce::ToUtf8(address));
    return parsed && parsed->hadUserInfo ? ce::FromUtf8(ce::HttpAddressText(*parsed)) : address;
}

}  // namespace

WebBrowser::WebBrowser(NavigationObserver& observer, std::function<void(std::wstring)> postNavigate,
                       const std::atomic<bool>* stop, OpenRequests* requests)
    : uiThread_(GetCurrentThreadId()),
      postNavigate_(std::move(postNavigate)),
      observer_(observer),
      stop_(stop),
      requests_(requests) {}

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
    // Reached by every successful branch, since the caller owns a reference to whichever interface
    // it was given.
    AddRef();
    return S_OK;
}

ULONG WebBrowser::AddRef() {
    return ++refs_;
}

ULONG WebBrowser::Release() {
    ULONG left = --refs_;
    // The count is kept in a local because refs_ is gone after the delete.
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
    // Calls by dispatch id are not served, so helpers have to use the methods of the interface
    // directly.
    return DISP_E_MEMBERNOTFOUND;
}

// A helper's navigation: during an event on the browser's thread it runs
// once the event has returned; otherwise it goes through the browser's
// message queue like a typed address.
HRESULT WebBrowser::Navigate(BSTR URL, VARIANT*, VARIANT*, VARIANT*, VARIANT*) {
    if (!URL || !*URL) return E_INVALIDARG;
    // The length comes from the BSTR's own prefix, so URL has to be a real BSTR and not just a
    // wide string.
    std::wstring address(URL, SysStringLen(URL));
    if (busy_ && GetCurrentThreadId() == uiThread_) pending_.push_back(std::move(address));
    else postNavigate_(std::move(address));
    // Says only that the address was accepted; a cancelled or failed navigation is reported to the
    // observer later.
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
    // Counts on the browser itself, as EventPoint passes its references on to its owner.
    eventPoint_.AddRef();
    return S_OK;
}

void WebBrowser::NavigateAll(const std::wstring& address) {
    // Copied before anything runs: Back and Reload pass a string that lives in history_, and
    // Perform may remove that entry.
    pending_.push_back(address);
    if (busy_) return;  // the running loop below takes it
    busy_ = true;
    while (!pending_.empty()) {
        // Done before the event is fired, so sinks, observer, fetch and history all get the
        // address without user info.
        std::wstring next = WithoutUserInfo(std::move(pending_.front()));
        pending_.pop_front();
        // Back and reload are the first navigation that follows them; a
        // helper's navigations meanwhile are new ones.
        const Move move = std::exchange(nextMove_, Move::Ahead);
        std::string text = ce::ToUtf8(next);
        // A cancelled address has already used up its move, so a cancelled Back leaves the history
        // alone and does not affect the next navigation.
        if (FireBeforeNavigate2(next)) {
            observer_.Cancelled(text);
            continue;
        }
        observer_.Navigating(text);
        Perform(next, move);
    }
    busy_ = false;
}

// Asks the sinks about an address and reports the answer, but fetches nothing. The caller learns
// from the result whether to go on.
bool WebBrowser::Approve(const std::wstring& address) {
    busy_ = true;
    std::string text = ce::ToUtf8(address);
    bool cancelled = FireBeforeNavigate2(address);
    if (cancelled) observer_.Cancelled(text);
    else observer_.Navigating(text);
    busy_ = false;
    // No loop runs here to empty pending_, so what sinks asked for during the event is posted to
    // the message queue. The list is taken out first, and cleared because a moved-from deque has
    // no guaranteed content.
    std::deque<std::wstring> asked = std::move(pending_);
    pending_.clear();
    for (std::wstring& next : asked) postNavigate_(std::move(next));
    return !cancelled;
}

void WebBrowser::Follow(size_t number) {
    if (history_.empty() || history_.back().second.links.empty()) {
        observer_.Refused("no link " + std::to_string(number) + " on this page (it has none)");
        return;
    }
    const auto& links = history_.back().second.links;
    if (number < 1 || number > links.size()) {
        observer_.Refused("no link " + std::to_string(number) + " on this page (1-" + std::to_string(links.size()) +
                          ")");
        return;
    }
    // The conversion makes a new string, so the page that holds the link may leave history_ during
    // the navigation.
    NavigateAll(ce::FromUtf8(links[number - 1].address));
}

void WebBrowser::Back() {
    if (history_.size() < 2) {
        observer_.Refused("no page to go back to");
        return;
    }
    // Set just before NavigateAll, which hands it to the next address it takes. The history itself
    // is not touched until the earlier page has arrived again.
    nextMove_ = Move::Back;
    NavigateAll(history_[history_.size() - 2].first);
}

void WebBrowser::Reload() {
    if (history_.empty()) {
        observer_.Refused("no page to reload");
        return;
    }
    nextMove_ = Move::Reload;
    NavigateAll(history_.back().first);
}

void WebBrowser::DisconnectSinks() {
    // The list is emptied before the releases, so a sink that calls Unadvise from its Release
    // finds no entry and is not released twice.
    auto sinks = std::move(sinks_);
    sinks_.clear();
    for (auto& [cookie, sink] : sinks) sink->Release();
}

// Returns true when the navigation is to be cancelled. All sinks get the same cancel flag, so the
// value left after the last one decides.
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
        // Fills the slots backwards: url (i = 0) lands in args[5] and headers (i = 4) in args[1],
        // between the browser in args[6] and the cancel flag in args[0].
        args[5 - i].vt = VT_VARIANT | VT_BYREF;
        args[5 - i].pvarVal = byRef[i];
    }
    args[0].vt = VT_BOOL | VT_BYREF;
    args[0].pboolVal = &cancel;
    DISPPARAMS params{args, nullptr, 7, 0};
    Invoke(DISPID_BEFORENAVIGATE2, &params);
    // Frees the string allocated above; the arguments only point at it, so this has to wait until
    // the sinks have returned.
    VariantClear(&url);
    return cancel != VARIANT_FALSE;
}

// Sends the events that take just the browser and an address, again in reverse order: the browser
// in args[1], the address in args[0].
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
        // The extra reference keeps a sink alive through the round even if an earlier one has it
        // unadvised; such a sink still gets this event.
        sink->AddRef();
        sinks.push_back(sink);
    }
    for (IDispatch* sink : sinks) {
        sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, params, nullptr, nullptr, nullptr);
        sink->Release();
    }
}

// The history changes only when a page is shown: a navigation that fails,
// is stopped or becomes a download leaves it, and the link numbers, as they were.
void WebBrowser::Perform(const std::wstring& address, Move move) {
    std::string text = ce::ToUtf8(address);
    FetchControl control;
    // Captures text by reference, which holds because text outlives the fetch in this function.
    control.progress = [&](const FetchProgress& progress) { observer_.Fetching(text, progress); };
    control.stop = stop_;
    control.requests = requests_;
    NavigationBody body(text);
    FetchResult answer = FetchAddress(text, body, control);
    // Assumed failed until a page is shown or a download is in place, so the early returns below
    // need not set it.
    lastFailed_ = true;
    if (!answer.ok) {
        observer_.Failed(text, answer.error);
        return;
    }
    FireAddressEvent(DISPID_NAVIGATECOMPLETE2, address);
    if (body.IsPage()) {
        Page page = ParsePage(body.Html(), text);
        // Back drops two entries and then adds the page again: from A, B, C it removes C and B and
        // appends the fresh B, leaving A, B. Reload drops only the last entry before appending.
        if (move == Move::Back) history_.pop_back();
        if (move != Move::Ahead) history_.pop_back();
        // Makes room by dropping the oldest page, so the list does not grow past 100.
        if (history_.size() >= kMaxHistory) history_.erase(history_.begin());
        history_.emplace_back(address, std::move(page));
        lastFailed_ = false;
        // The page is already in history_ when it is announced, so the link numbers the observer
        // prints are those Follow will look up.
        observer_.PageShown(text, answer.status, answer.bytes, history_.back().second);
        FireAddressEvent(DISPID_DOCUMENTCOMPLETE, address);
        return;
    }
    std::string error;
    // The download takes its final name only here, after the whole answer has arrived; if that
    // fails, an error is reported in place of Saved.
    if (!body.Commit(&error)) {
        observer_.Failed(text, error);
        return;
    }
    lastFailed_ = false;
    observer_.Saved(text, ce::ToUtf8(body.DevicePath()), answer.bytes);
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
    // Shares the browser's count, as the point is a part of that object: a helper holding only the
    // connection point still keeps the browser alive.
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
    // The reference gained by the successful query passes to sinks_, and Unadvise or
    // DisconnectSinks gives it back.
    if (FAILED(pUnkSink->QueryInterface(DIID_DWebBrowserEvents2, reinterpret_cast<void**>(&sink))) &&
        FAILED(pUnkSink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&sink)))) {
        return CONNECT_E_CANNOTCONNECT;
    }
    // Each subscription gets its own number, so a sink advised twice is called twice and has to be
    // removed twice.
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
            // Taken off the list before the release, which may run the sink's own code; the
            // iterator is not used afterwards.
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
