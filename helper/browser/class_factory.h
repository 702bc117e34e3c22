// The class factory of IEHlprObj.
#pragma once
#include <ce/objbase.h>

#include <atomic>

// Creates IEHlprObj objects; one per module, made on first request and reused.
class ClassFactory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    // The first outside reference locks the module; the last one unlocks it.
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override;

private:
    std::atomic<ULONG> refs_{0};
};

// The module's class factory.
ClassFactory& HelperClassFactory();
