// The browser object its helpers see: IWebBrowser2 (Navigate) and the
// connection point of DWebBrowserEvents2 through which it raises events;
// also the page shown and the pages before it. It tells a
// NavigationObserver what happens and knows nothing of how that is shown.
#pragma once
#include <ce/exdisp.h>

#include "navigation_observer.h"

class OpenRequests;

#include <atomic>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class WebBrowser final : public IWebBrowser2, public IConnectionPointContainer {
public:
    // `postNavigate` hands an address to the browser's message queue; a set
    // `stop` ends the fetch under way, whose request is one of `requests`.
    WebBrowser(NavigationObserver& observer, std::function<void(std::wstring)> postNavigate,
               const std::atomic<bool>* stop, OpenRequests* requests);

    // IUnknown (the object's identity is its IWebBrowser2 part).
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IDispatch: the browser offers no late-bound calls.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;
    // IWebBrowser2: queues a navigation, run once the current event returns.
    HRESULT STDMETHODCALLTYPE Navigate(BSTR URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                                       VARIANT* Headers) override;
    // IConnectionPointContainer.
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

    // Navigates to `address` and then to every address a helper queued meanwhile
    // (on the browser's thread; while a navigation runs it just joins the queue).
    void NavigateAll(const std::wstring& address);
    // The window form: raises BeforeNavigate2 for a navigation the page
    // engine is about to make; true when no helper cancelled it. Navigations
    // a helper asked for meanwhile go out through `postNavigate` afterwards.
    bool Approve(const std::wstring& address);
    // Follows link `number` (from 1) of the page shown.
    void Follow(size_t number);
    // Navigates again to the page before the one shown, or to the one shown.
    void Back();
    void Reload();
    // True when the last navigation that was not cancelled failed.
    bool LastFailed() const { return lastFailed_; }
    // Drops every subscribed sink (before the helpers are released).
    void DisconnectSinks();

private:
    class EventPoint final : public IConnectionPoint {
    public:
        explicit EventPoint(WebBrowser* owner) : owner_(owner) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
        ULONG STDMETHODCALLTYPE AddRef() override;
        ULONG STDMETHODCALLTYPE Release() override;
        HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* pIID) override;
        HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
        HRESULT STDMETHODCALLTYPE Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
        HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) override;
        HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** ppEnum) override;

    private:
        WebBrowser* owner_;
    };

    // Raises BeforeNavigate2 through every sink; true when one cancelled.
    bool FireBeforeNavigate2(const std::wstring& address);
    // Raises an event with the browser and the address as its arguments.
    void FireAddressEvent(DISPID id, const std::wstring& address);
    void Invoke(DISPID id, DISPPARAMS* params);
    // How a navigation moves through the history once its page is shown:
    // a new page on top, the one before the shown page again, or the shown one again.
    enum class Move { Ahead, Back, Reload };
    // Performs one navigation that no helper cancelled.
    void Perform(const std::wstring& address, Move move);

    std::atomic<ULONG> refs_{1};
    EventPoint eventPoint_{this};
    std::vector<std::pair<DWORD, IDispatch*>> sinks_;
    DWORD nextCookie_ = 1;
    std::deque<std::wstring> pending_;
    bool busy_ = false;
    DWORD uiThread_;
    std::function<void(std::wstring)> postNavigate_;
    NavigationObserver& observer_;
    const std::atomic<bool>* stop_;
    OpenRequests* requests_;
    Move nextMove_ = Move::Ahead;
    std::vector<std::pair<std::wstring, Page>> history_;  // pages shown, the current one last
    bool lastFailed_ = false;
};
