// A test server: class kTestServerClass (IUnknown only), a lock count that
// DllCanUnloadNow reports, and a resource table with a type library.
#include "test_server.h"
#include <test_class_factory.h>

#include <ce/resourceapi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// Counts what keeps this server in memory: Thing's constructor and destructor change it, the
// factory shares it, and DllCanUnloadNow reports it.
std::atomic<long> locks{0};

// Starts with no references, so whoever creates one must take the first through QueryInterface or
// AddRef. The Release that brings the count back to 0 deletes it and lowers `locks`.
class Thing final : public IUnknown {
public:
    Thing() { ++locks; }
    ~Thing() { --locks; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        // A refused interface clears the caller's pointer and takes no reference.
        if (!IsEqualIID(riid, IID_IUnknown)) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The new count is kept in a local because the object, refs_ included, is gone after the
        // delete.
        ULONG left = --refs_;
        if (!left) delete this;
        return left;
    }

private:
    std::atomic<ULONG> refs_{0};
};

// One static factory serves all requests. An atomic cannot be copied, so it works on the very
// counter above.
ombrix::test::TestClassFactory<Thing> factory{locks};

// The tests rely on this text: its ids, its version and the order of interface and coclass.
constexpr char kTypeLib[] =
    "CE-TYPELIB 1\n"
    "# a test library\n"
    "library TESTLib {11111111-2222-3333-4444-555555555555} 2.10 0 \"Test 2.10 Type Library\"\n"
    "importlib \"stdole2.tlb\"\n"
    "interface ITest {AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE} \"ITest Interface\" IUnknown\n"
    "coclass Test {6B3C1D2E-0F4A-4B5C-8D6E-7F8091A2B3C4} \"Test Class\" creatable ITest\n";
constexpr char kEnglish[] = "english";
constexpr char kGerman[] = "deutsch";

}  // namespace

// Sizes leave out the terminating zero of the literals. The RT_RCDATA entry deliberately exposes
// just the first 3 bytes, "eng".
CE_RESOURCE_TABLE = {
    {L"TYPELIB", MAKEINTRESOURCEW(1), 1033, kTypeLib, sizeof(kTypeLib) - 1},
    {L"Words", L"Greeting", 1033, kEnglish, sizeof(kEnglish) - 1},
    {L"Words", L"Greeting", 1031, kGerman, sizeof(kGerman) - 1},
    {RT_RCDATA, MAKEINTRESOURCEW(7), 0, kEnglish, 3},
    {},
};

extern "C" {

// The file is opened and closed empty, since its existence alone is the signal. Without the
// variable, detaching leaves no trace.
CE_EXPORT BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    const char* file = std::getenv(kDetachFileVariable);
    if (reason == 0 /* process detach */ && file) {
        if (FILE* f = std::fopen(file, "w")) std::fclose(f);
    }
    return TRUE;
}

// An unknown class clears the result. For the known one, QueryInterface on the factory decides
// whether the requested interface exists.
CE_EXPORT HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
    if (!IsEqualCLSID(clsid, kTestServerClass)) {
        *ppv = nullptr;
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return factory.QueryInterface(riid, ppv);
}

CE_EXPORT HRESULT WINAPI DllCanUnloadNow(void) {
    return locks.load() == 0 ? S_OK : S_FALSE;
}

}  // extern "C"
