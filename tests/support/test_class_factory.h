// The class factory of the small COM servers that tests build: it makes
// `Object`s and counts its own references and server locks in the module's
// lock count, which the server's DllCanUnloadNow reads.
#pragma once
#include <ce/objbase.h>

#include <atomic>
#include <new>

namespace ombrix::test {

template <typename Object>
class TestClassFactory final : public IClassFactory {
public:
    explicit TestClassFactory(std::atomic<long>& locks) : locks_(locks) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++locks_); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--locks_); }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID riid, void** ppv) override {
        auto* object = new (std::nothrow) Object();
        if (!object) {
            *ppv = nullptr;
            return E_OUTOFMEMORY;
        }
        object->AddRef();
        HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        locks_ += lock ? 1 : -1;
        return S_OK;
    }

private:
    std::atomic<long>& locks_;
};

}  // namespace ombrix::test
