// IEHlprObj: its interfaces, its site, and the BeforeNavigate2 handler.
#include "fake_browser.h"
#include "resolver_stand_ins.h"

#include "browser/com_server.h"
#include "browser/ie_hlpr_obj.h"

#include <ce/exdispid.h>
#include <ce/windows.h>
#include <ce_internal/threads.h>
#include <temp_device.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <list>
#include <sstream>

namespace {

const wchar_t* const kVideoLink = L"http://www.youtube.com/watch?v=abc123";
const wchar_t* const kFoundLink = L"http://www.youtube.com/watch?v=found";

class HelperObject : public testing::Test {
protected:
    void SetUp() override {
        uiLog_ = device_.root() + "/ui.log";
        // Set before the object exists, so nothing can be shown unlogged. UiLog reads the same
        // path back.
        setenv("OMBRIX_UI_LOG", uiLog_.c_str(), 1);
        IClassFactory* factory = nullptr;
        ASSERT_EQ(DllGetClassObject(CLSID_IEHlprObj, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IObjectWithSite, reinterpret_cast<void**>(&site_)), S_OK);
        factory->Release();
    }
    void TearDown() override {
        // The pointer is null when SetUp stopped early or when a test has already given up the
        // reference.
        if (site_) site_->Release();
    }

    // Returns the whole log. A file that was never created reads as an empty string, which is how
    // the tests show that nothing appeared on screen.
    std::string UiLog() const {
        std::ifstream in(uiLog_);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    // Opens the browser's main window, which the popup menu hangs from.
    static void OpenBrowserWindow() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = L"IExplore";
        // The result is not checked, because the class may already be registered by an earlier
        // test in the same process. The window creation below is what has to succeed.
        RegisterClassW(&wc);
        ASSERT_NE(CreateWindowExW(0, L"IExplore", L"Browser", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 240, 320, nullptr,
                                  nullptr, nullptr, nullptr),
                  nullptr);
    }

    // A browser that outlives the object under test (released in TearDown).
    FakeBrowser& NewBrowser(FakeBrowser::Options options = {}) { return browsers_.emplace_back(options); }

    ombrix::test::TempDevice device_;
    std::string uiLog_;
    // A list, because adding a browser must not move the earlier ones: tests hold references to
    // them and the object under test holds their pointers.
    std::list<FakeBrowser> browsers_;
    IObjectWithSite* site_ = nullptr;
};

TEST_F(HelperObject, AnswersItsInterfacesWithTheRightParts) {
    IUnknown* identity = nullptr;
    ASSERT_EQ(site_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    IUnknown* own = nullptr;
    ASSERT_EQ(site_->QueryInterface(IID_IIEHlprObj, reinterpret_cast<void**>(&own)), S_OK);
    // COM identity requires one IUnknown pointer per object. IIEHlprObj shares that address while
    // IObjectWithSite has another, so site_ must not be compared with an identity pointer
    // directly.
    EXPECT_EQ(own, identity);
    EXPECT_NE(static_cast<void*>(identity), static_cast<void*>(site_));
    IObjectWithSite* again = nullptr;
    ASSERT_EQ(identity->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(again, site_);

    const IID* refused[] = {&IID_IDispatch, &DIID_DWebBrowserEvents2, &IID_IClassFactory, &IID_NULL};
    for (const IID* iid : refused) {
        // The non-null start value shows that a refused query clears the output instead of leaving
        // it untouched.
        void* out = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(identity->QueryInterface(*iid, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(site_->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    // Four references exist here: the fixture's, identity, own and again. Releasing three leaves
    // the 1 checked below.
    again->Release();
    own->Release();
    EXPECT_EQ(identity->Release(), 1u);  // the fixture's reference is left
}

TEST_F(HelperObject, SinkHasItsOwnIdentityButSharesTheCount) {
    FakeBrowser& browser = NewBrowser();
    ASSERT_EQ(site_->SetSite(browser.site()), S_OK);
    ASSERT_NE(browser.sink, nullptr);
    IDispatch* sink = browser.sink;

    for (const IID* iid : {&IID_IUnknown, &IID_IDispatch, &DIID_DWebBrowserEvents2}) {
        void* out = nullptr;
        ASSERT_EQ(sink->QueryInterface(*iid, &out), S_OK);
        EXPECT_EQ(out, static_cast<void*>(sink));
        // Gives back the reference just gained, so the count below still starts from two.
        sink->Release();
    }
    // The sink refuses the object's own interfaces, so a caller holding it cannot get from there
    // to the object's identity.
    for (const IID* iid : {&IID_NULL, &IID_IObjectWithSite, &IID_IIEHlprObj, &IID_IWebBrowser2}) {
        void* out = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(sink->QueryInterface(*iid, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
    }
    IUnknown* identity = nullptr;
    site_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    EXPECT_NE(static_cast<void*>(identity), static_cast<void*>(sink));
    identity->Release();

    UINT count = 7;
    EXPECT_EQ(sink->GetTypeInfoCount(&count), E_NOTIMPL);
    EXPECT_EQ(sink->GetTypeInfo(0, 0, nullptr), E_NOTIMPL);
    EXPECT_EQ(sink->GetIDsOfNames(IID_NULL, nullptr, 0, 0, nullptr), E_NOTIMPL);

    // One count: the fixture's reference plus the browser's.
    EXPECT_EQ(sink->AddRef(), 3u);
    // The release through the other interface takes the shared count from 3 to 2. Clearing site_
    // afterwards keeps TearDown from releasing it again.
    EXPECT_EQ(site_->Release(), 2u);
    site_ = nullptr;
    EXPECT_EQ(sink->Release(), 1u);
    EXPECT_EQ(sink->Release(), 0u);  // the browser's reference was the last
    EXPECT_EQ(browser.refs, 0) << "the object released the browser when it ended";
}

TEST_F(HelperObject, SetSiteQueriesAndAdvisesOnce) {
    FakeBrowser& browser = NewBrowser();
    EXPECT_EQ(site_->SetSite(browser.site()), S_OK);
    // This call finds the object already subscribed and the next one passes no site. Neither may
    // query or advise again, so both counters stay at 1.
    EXPECT_EQ(site_->SetSite(browser.site()), S_OK);
    EXPECT_EQ(site_->SetSite(nullptr), S_OK);
    EXPECT_EQ(browser.browserQueries, 1);
    EXPECT_EQ(browser.advises, 1);
    EXPECT_EQ(UiLog(), "");

    void* out = reinterpret_cast<void*>(0x1);
    // After the null site GetSite fails, but it must still clear the caller's pointer. A null
    // output pointer is a separate error, E_POINTER.
    EXPECT_EQ(site_->GetSite(IID_IWebBrowser2, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(site_->GetSite(IID_IUnknown, nullptr), E_POINTER);
    browser.sink->Release();
}

// Without IWebBrowser2 there is nothing to subscribe to: SetSite still returns S_OK and shows no
// box, unlike the failed subscription in the next test.
TEST_F(HelperObject, SiteWithoutBrowserIsAcceptedSilently) {
    FakeBrowser& browser = NewBrowser({.answersBrowser = false});
    EXPECT_EQ(site_->SetSite(browser.site()), S_OK);
    EXPECT_EQ(browser.advises, 0);
    EXPECT_EQ(UiLog(), "");
}

TEST_F(HelperObject, FailedSubscriptionShowsItsPlainBox) {
    const std::string box =
        "{\"kind\":\"box\",\"caption\":\"Ombrix\",\"text\":\"Failure sinking events from IWebBrowser2\",\"flags\":0}\n";
    // Here Advise itself refuses. The noEvents browser further down fails one step earlier, at the
    // query for IConnectionPointContainer, and both lead to the same box.
    FakeBrowser& refusing = NewBrowser({.adviseResult = CONNECT_E_ADVISELIMIT});
    EXPECT_EQ(site_->SetSite(refusing.site()), S_OK);
    EXPECT_EQ(UiLog(), box);

    // Still not advised: the next site is subscribed to.
    FakeBrowser& working = NewBrowser();
    EXPECT_EQ(site_->SetSite(working.site()), S_OK);
    EXPECT_EQ(working.advises, 1);
    EXPECT_EQ(refusing.refs, 0) << "the first browser was released when replaced";

    FakeBrowser& noEvents = NewBrowser({.offersEvents = false});
    // A second object is needed, because site_ is subscribed by now and would not try again.
    IObjectWithSite* other = nullptr;
    IClassFactory* factory = nullptr;
    DllGetClassObject(CLSID_IEHlprObj, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    factory->CreateInstance(nullptr, IID_IObjectWithSite, reinterpret_cast<void**>(&other));
    factory->Release();
    EXPECT_EQ(other->SetSite(noEvents.site()), S_OK);
    // The log grows through the test, so the second failure is seen as the same line twice.
    EXPECT_EQ(UiLog(), box + box);
    other->Release();
    working.sink->Release();
}

TEST_F(HelperObject, InvokeDispatchesByTheEventMap) {
    FakeBrowser& browser = NewBrowser();
    site_->SetSite(browser.site());
    IDispatch* sink = browser.sink;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // These ids are accepted with S_OK even though no arguments are passed, so the argument check
    // must not come before the choice by id.
    for (DISPID id : {DISPID_DOCUMENTCOMPLETE, DISPID_TITLECHANGE, DISPID_NAVIGATECOMPLETE2, DISPID_PROGRESSCHANGE, 4711}) {
        EXPECT_EQ(sink->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK) << id;
    }
    EXPECT_EQ(sink->Invoke(DISPID_BEFORENAVIGATE2, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
              DISP_E_BADPARAMCOUNT);

    // A cancel flag that is no boolean by reference.
    VARIANT args[7];
    for (VARIANT& v : args) VariantInit(&v);
    DISPPARAMS params{args, nullptr, 7, 0};
    // 99 is no index into seven arguments, so the 0 expected below must have been written by
    // Invoke. Index 0 is the cancel flag, since the last parameter is stored first.
    UINT argErr = 99;
    EXPECT_EQ(sink->Invoke(DISPID_BEFORENAVIGATE2, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, &argErr),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u);
    sink->Release();
}

TEST_F(HelperObject, OrdinaryLinkIsLeftToTheBrowser) {
    FakeBrowser& browser = NewBrowser();
    site_->SetSite(browser.site());
    VARIANT_BOOL cancel = VARIANT_FALSE;
    EXPECT_EQ(browser.FireBeforeNavigate2(L"http://example.com/page.html", &cancel), S_OK);
    EXPECT_EQ(cancel, VARIANT_FALSE);
    EXPECT_EQ(UiLog(), "") << "no menu for an ordinary link";
    EXPECT_EQ(browser.navigations, std::vector<std::wstring>{});
    browser.sink->Release();
}

// The menu's answer decides between navigating, cancelling, loading and saving.
TEST_F(HelperObject, VideoLinkFollowsTheMenuChoice) {
    // One row is one click: the scripted menu answer, the link, and the expected flag, navigations
    // and number of resolver calls.
    struct Case {
        const char* answer;
        const wchar_t* link;
        VARIANT_BOOL cancel;
        std::vector<std::wstring> navigations;
        size_t resolverCalls;
    } cases[] = {
        {"9003", kVideoLink, VARIANT_FALSE, {}, 0},  // Linked page
        {"0", kVideoLink, VARIANT_TRUE, {}, 0},      // dismissed
        {"9001", kVideoLink, VARIANT_TRUE, {}, 1},   // Play video
        {"9002", kFoundLink, VARIANT_TRUE, {L"http://stream.example/clip.flv"}, 1},  // Save video, found
        {"9002", kVideoLink, VARIANT_TRUE, {}, 1},   // Save video, resolver failed
    };
    std::string answers;
    // Builds "9003,0,9001,9002,9002". The rows rely on one answer being taken for each event, so
    // they must run in this order.
    for (const Case& c : cases) answers += std::string(answers.empty() ? "" : ",") + c.answer;
    setenv("OMBRIX_MENU_ANSWERS", answers.c_str(), 1);
    OpenBrowserWindow();
    FakeBrowser& browser = NewBrowser();
    site_->SetSite(browser.site());

    size_t calls = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // The other two vectors are not cleared, so their single entry after the loop covers all
        // five clicks.
        browser.navigations.clear();
        VARIANT_BOOL cancel = VARIANT_FALSE;
        EXPECT_EQ(browser.FireBeforeNavigate2(c.link, &cancel), S_OK);
        // Work may go on in another thread after the event returns, so the calls are counted when
        // those threads have ended.
        ASSERT_TRUE(ce::WaitForLiveThreads(10000));
        EXPECT_EQ(cancel, c.cancel);
        EXPECT_EQ(browser.navigations, c.navigations);
        // The recorded calls are never reset, so the expected total runs 0, 0, 1, 2, 3. It starts
        // from 0, which means no earlier test in the process may reach a resolver.
        calls += c.resolverCalls;
        EXPECT_EQ(ResolverCalls().size(), calls);
    }
    // The save navigation: no further arguments, made before the flag was set.
    ASSERT_EQ(browser.navigateArgsNull.size(), 1u);
    EXPECT_TRUE(browser.navigateArgsNull[0]);
    EXPECT_EQ(browser.cancelAtNavigate[0], VARIANT_FALSE);
    browser.sink->Release();
}

TEST_F(HelperObject, SaveWithoutBrowserInTheEventStillCancels) {
    setenv("OMBRIX_MENU_ANSWERS", "9002", 1);
    OpenBrowserWindow();
    FakeBrowser& browser = NewBrowser();
    FakeBrowser& eventSource = NewBrowser({.answersBrowser = false});
    site_->SetSite(browser.site());
    VARIANT_BOOL cancel = VARIANT_FALSE;
    // The browser to navigate comes from the event's first argument, not from the site. This
    // source refuses IWebBrowser2, so the stream address that was found goes nowhere, yet the
    // click is still cancelled.
    browser.FireBeforeNavigate2(kFoundLink, &cancel, static_cast<IWebBrowser2*>(&eventSource));
    EXPECT_EQ(cancel, VARIANT_TRUE);
    EXPECT_EQ(eventSource.browserQueries, 1);
    EXPECT_EQ(browser.navigations, std::vector<std::wstring>{});
    EXPECT_EQ(eventSource.navigations, std::vector<std::wstring>{});
    browser.sink->Release();
}

}  // namespace
