// The browser object that hosts helper objects, and its event interface.
#pragma once
#include "ocidl.h"

// The browser as its helpers see it (this platform's browser offers Navigate).
struct IWebBrowser2 : IDispatch {
    // Starts a navigation to URL; the variants may be null.
    virtual HRESULT STDMETHODCALLTYPE Navigate(BSTR URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                                               VARIANT* Headers) = 0;
};

// The browser's events come through IDispatch::Invoke (exdispid.h names them).
typedef IDispatch DWebBrowserEvents2;

extern "C" {
extern const IID IID_IWebBrowser2;
extern const IID DIID_DWebBrowserEvents2;
}
