// VARIANT lifetime: what a variant owns (a BSTR, an interface reference) is
// freed by VariantClear and duplicated by VariantCopy; by-reference values
// own nothing.
#include <ce/oleauto.h>

extern "C" {

// Resets, empties and duplicates VARIANTs so that each owned BSTR or interface reference is
// released once. VariantCopy first duplicates what the source owns, then empties the destination
// with VariantClear, which ends in VariantInit, and stores the duplicate last.
void WINAPI VariantInit(VARIANTARG* pvarg) {
    if (!pvarg) return;
    pvarg->vt = VT_EMPTY;
    pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
}

HRESULT WINAPI VariantClear(VARIANTARG* pvarg) {
    if (!pvarg) return E_INVALIDARG;
    if (!(pvarg->vt & VT_BYREF)) {
        switch (pvarg->vt) {
        case VT_BSTR:
            SysFreeString(pvarg->bstrVal);
            break;
        case VT_DISPATCH:
        case VT_UNKNOWN:
            if (pvarg->punkVal) pvarg->punkVal->Release();
            break;
        default:
            break;
        }
    }
    VariantInit(pvarg);
    return S_OK;
}

HRESULT WINAPI VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
    if (!pvargDest || !pvargSrc) return E_INVALIDARG;
    if (pvargDest == pvargSrc) return S_OK;
    VARIANT copy = *pvargSrc;
    if (!(copy.vt & VT_BYREF)) {
        if (copy.vt == VT_BSTR && copy.bstrVal) {
            // Copying by length keeps embedded zeros, where SysAllocString would stop at the first
            // one.
            copy.bstrVal = SysAllocStringLen(pvargSrc->bstrVal, SysStringLen(pvargSrc->bstrVal));
            if (!copy.bstrVal) return E_OUTOFMEMORY;
        } else if ((copy.vt == VT_DISPATCH || copy.vt == VT_UNKNOWN) && copy.punkVal) {
            copy.punkVal->AddRef();
        }
    }
    // Cleared only after the duplicate exists: a failed allocation leaves the destination
    // untouched, and an object both variants share cannot lose its last reference in between.
    VariantClear(pvargDest);
    *pvargDest = copy;
    return S_OK;
}

}  // extern "C"
