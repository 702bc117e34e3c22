// The DLL's entry point, its lock count and the exports the browser's COM
// library calls to get the class factory and to ask whether it may unload.
#include "browser/com_server.h"

#include "browser/class_factory.h"
#include "browser/ie_hlpr_obj.h"

#include <ce/windows.h>

#include <atomic>

HINSTANCE moduleInstance = nullptr;

namespace {
std::atomic<LONG> lockCount{0};
}  // namespace

void LockModule() {
    ++lockCount;
}

void UnlockModule() {
    --lockCount;
}

LONG ModuleLockCount() {
    return lockCount.load();
}

extern "C" {

// The loader's call at process attach: keeps the module instance. The
// module's start-up has nothing that can fail on this platform (its locks are
// standard mutexes), so the load is never refused.
CE_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) moduleInstance = instance;
    return TRUE;
}

// The class factory of IEHlprObj, for that class only.
CE_EXPORT HRESULT WINAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualCLSID(rclsid, CLSID_IEHlprObj)) return CLASS_E_CLASSNOTAVAILABLE;
    return HelperClassFactory().QueryInterface(riid, ppv);
}

// S_OK when nothing holds a lock on the module, else S_FALSE.
CE_EXPORT HRESULT WINAPI DllCanUnloadNow(void) {
    return lockCount.load() == 0 ? S_OK : S_FALSE;
}

}  // extern "C"
