// The root COM interfaces: IUnknown and the class factory.
#pragma once
#include "guiddef.h"
#include "winerror.h"

// Every COM interface starts with these three methods.
struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;
};
typedef IUnknown* LPUNKNOWN;

// Creates the objects of one class; handed out by a server's DllGetClassObject.
struct IClassFactory : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) = 0;
};
typedef IClassFactory* LPCLASSFACTORY;

extern "C" {
extern const IID IID_IUnknown;
extern const IID IID_IClassFactory;
}
