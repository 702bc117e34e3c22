// The class factory of IEHlprObj and its share of the module's lock count.
#include "browser/class_factory.h"

#include "browser/com_server.h"
#include "browser/ie_hlpr_obj.h"

#include <new>

ClassFactory& HelperClassFactory() {
    // Made on the first request; the initialisation of a local static is
    // serialised, which is the module's lock for this purpose.
    static ClassFactory factory;
    return factory;
}

HRESULT ClassFactory::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG ClassFactory::AddRef() {
    ULONG count = ++refs_;
    if (count == 1) LockModule();
    return count;
}

ULONG ClassFactory::Release() {
    ULONG count = --refs_;
    if (count == 0) UnlockModule();
    return count;
}

// A new IEHlprObj asked for `riid`; no aggregation.
HRESULT ClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    auto* object = new (std::nothrow) IEHlprObj();
    if (!object) return E_OUTOFMEMORY;
    // The object starts with one reference: the query adds the caller's, the
    // release takes ours back and destroys the object when the query failed.
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

HRESULT ClassFactory::LockServer(BOOL fLock) {
    if (fLock) LockModule();
    else UnlockModule();
    return S_OK;
}
