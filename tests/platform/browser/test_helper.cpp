// A browser helper object for the browser's tests. Each BeforeNavigate2 is
// written to "<device>/events.log" as "before ADDRESS ok" (or "... bad" when
// the arguments are not shaped as the browser's must be). Addresses holding
//   "cancel"       are cancelled;
//   "again"        are cancelled from their second navigation on;
//   "redirect-me"  are cancelled and replaced by Navigate("...target...");
//   "worker"       start a thread that writes "<device>/worker-done" after 300 ms;
//   "fetch"        are cancelled and fetched by a worker thread through WinInet,
//                  which reports how the fetch ended in a box, "fetch ended: error N".
#include <ce/exdisp.h>
#include <ce/exdispid.h>
#include <ce/objbase.h>
#include <ce/windows.h>
#include <ce/wininet.h>
#include <test_class_factory.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

namespace {

// {0C9E5A41-6B7D-4E2F-9A10-2B3C4D5E6F70}
const CLSID kHelperClass = {0x0C9E5A41, 0x6B7D, 0x4E2F, {0x9A, 0x10, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x70}};

std::atomic<long> locks{0};

std::string DeviceFile(const char* name) {
    const char* root = std::getenv("OMBRIX_DEVICE");
    return std::string(root ? root : ".") + "/" + name;
}

void AppendLine(const std::string& line) {
    if (FILE* f = std::fopen(DeviceFile("events.log").c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

std::string Narrow(const wchar_t* w) {
    std::string out;
    for (; w && *w; ++w) out += static_cast<char>(*w);
    return out;
}

DWORD WINAPI Worker(LPVOID) {
    Sleep(300);
    if (FILE* f = std::fopen(DeviceFile("worker-done").c_str(), "w")) std::fclose(f);
    return 0;
}

DWORD WINAPI Fetcher(LPVOID parameter) {
    std::unique_ptr<std::wstring> address(static_cast<std::wstring*>(parameter));
    std::wstring host = address->substr(7, address->find(L'/', 7) - 7);
    std::wstring path = address->substr(address->find(L'/', 7));
    HINTERNET session = InternetOpenW(L"test-helper", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    HINTERNET server = InternetConnectW(session, host.c_str(), 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET request = HttpOpenRequestW(server, L"GET", path.c_str(), nullptr, nullptr, nullptr, 0, 0);
    DWORD error = HttpSendRequestW(request, nullptr, 0, nullptr, 0) ? 0 : GetLastError();
    InternetCloseHandle(session);
    MessageBoxW(nullptr, (L"fetch ended: error " + std::to_wstring(error)).c_str(), L"Test helper", MB_OK);
    return 0;
}

class Helper final : public IObjectWithSite, public IDispatch {
public:
    Helper() { ++locks; }
    ~Helper() {
        if (browser_) browser_->Release();
        --locks;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IObjectWithSite)) {
            *ppv = static_cast<IObjectWithSite*>(this);
        } else if (IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, DIID_DWebBrowserEvents2)) {
            *ppv = static_cast<IDispatch*>(this);
        } else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --refs_;
        if (!left) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE SetSite(IUnknown* site) override {
        if (!site || browser_) return S_OK;
        site->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser_));
        IConnectionPointContainer* container = nullptr;
        IConnectionPoint* point = nullptr;
        DWORD cookie = 0;
        if (SUCCEEDED(site->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)))) {
            if (SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point))) {
                point->Advise(static_cast<IDispatch*>(this), &cookie);
                point->Release();
            }
            container->Release();
        }
        AppendLine(cookie ? "sited" : "not subscribed");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSite(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        if (id == DISPID_NAVIGATECOMPLETE2 || id == DISPID_DOCUMENTCOMPLETE) {
            bool ok = p && p->cArgs == 2 && p->rgvarg[1].vt == VT_DISPATCH &&
                      p->rgvarg[0].vt == (VT_VARIANT | VT_BYREF) && p->rgvarg[0].pvarVal->vt == VT_BSTR;
            AppendLine(std::string(id == DISPID_DOCUMENTCOMPLETE ? "document " : "complete ") +
                       (ok ? Narrow(p->rgvarg[0].pvarVal->bstrVal) : "bad"));
            return S_OK;
        }
        if (id != DISPID_BEFORENAVIGATE2) return S_OK;
        VARIANT* a = p->rgvarg;
        bool ok = p->cArgs == 7 && a[6].vt == VT_DISPATCH && a[6].pdispVal;
        for (int i = 1; ok && i <= 5; ++i) ok = a[i].vt == (VT_VARIANT | VT_BYREF) && a[i].pvarVal;
        ok = ok && a[5].pvarVal->vt == VT_BSTR && a[0].vt == (VT_BOOL | VT_BYREF) && *a[0].pboolVal == VARIANT_FALSE;
        if (!ok) {
            AppendLine("before ? bad");
            return S_OK;
        }
        std::wstring url = a[5].pvarVal->bstrVal;
        AppendLine("before " + Narrow(url.c_str()) + " ok");
        if (url.find(L"cancel") != std::wstring::npos) *a[0].pboolVal = VARIANT_TRUE;
        if (url.find(L"again") != std::wstring::npos && !seen_.insert(url).second) *a[0].pboolVal = VARIANT_TRUE;
        if (url.find(L"redirect-me") != std::wstring::npos) {
            std::wstring target = url.substr(0, url.find(L"redirect-me")) + L"target.html";
            IWebBrowser2* browser = nullptr;
            if (SUCCEEDED(a[6].pdispVal->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser)))) {
                BSTR b = SysAllocString(target.c_str());
                browser->Navigate(b, nullptr, nullptr, nullptr, nullptr);
                SysFreeString(b);
                browser->Release();
            }
            *a[0].pboolVal = VARIANT_TRUE;
        }
        if (url.find(L"fetch") != std::wstring::npos) {
            *a[0].pboolVal = VARIANT_TRUE;
            HANDLE thread = CreateThread(nullptr, 0, Fetcher, new std::wstring(url), 0, nullptr);
            if (thread) CloseHandle(thread);
        }
        if (url.find(L"worker") != std::wstring::npos) {
            HANDLE thread = CreateThread(nullptr, 0, Worker, nullptr, 0, nullptr);
            if (thread) CloseHandle(thread);
        }
        return S_OK;
    }

private:
    std::atomic<ULONG> refs_{0};
    IWebBrowser2* browser_ = nullptr;
    std::set<std::wstring> seen_;  // "again" addresses navigated to before
};

ombrix::test::TestClassFactory<Helper> factory{locks};

}  // namespace

extern "C" {
CE_EXPORT HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
    if (!IsEqualCLSID(clsid, kHelperClass)) {
        *ppv = nullptr;
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return factory.QueryInterface(riid, ppv);
}
CE_EXPORT HRESULT WINAPI DllCanUnloadNow(void) {
    if (locks.load() == 0) AppendLine("unloadable");
    return locks.load() == 0 ? S_OK : S_FALSE;
}
}
