// OLE Automation types: BSTR, VARIANT, DISPPARAMS, IDispatch and the type
// library interfaces, laid out as the device's.
#pragma once
#include "unknwn.h"

typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
// Length-prefixed wide text: a 32-bit byte count sits just before the characters.
typedef OLECHAR* BSTR;
typedef BSTR* LPBSTR;
typedef LONG SCODE;
typedef LONG DISPID;
typedef DISPID MEMBERID;
typedef unsigned short VARTYPE;
// A 16-bit type, unlike the 32-bit BOOL: writing a BOOL through a VARIANT_BOOL pointer would
// overrun it by two bytes.
typedef short VARIANT_BOOL;
typedef double DATE;

// True is -1, all 16 bits set, so comparing a VARIANT_BOOL with TRUE (1) fails; test against
// VARIANT_FALSE instead.
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

#define DISPID_UNKNOWN (-1)
#define DISPID_VALUE 0
#define DISPID_PROPERTYPUT (-3)

enum VARENUM {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_INT = 22,
    VT_UINT = 23,
    // This and VT_BYREF are bits combined with a base type, not types of their own: a reference to
    // a BSTR is 0x4000 | 8 = 0x4008. A switch on the whole vt therefore needs separate cases for
    // the by-reference forms.
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
};

// VARIANT holds IDispatch pointers while IDispatch::Invoke takes VARIANT pointers, so the
// interface names must exist before either is defined.
struct IDispatch;
struct ITypeInfo;

typedef struct tagVARIANT VARIANT;
// One value of any automation type; vt says which member holds it.
struct tagVARIANT {
    VARTYPE vt;
    // The three reserved words bring the header to 2 + 3 * 2 = 8 bytes, which puts the union at
    // offset 8; dropping one would break the binary layout.
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        INT intVal;
        UINT uintVal;
        // From here on, apart from cVal to uintVal's plain values above, the members are the
        // VT_BYREF forms: the variant holds only an address, and the storage behind it must
        // outlive the variant's use.
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        VARIANT* pvarVal;
        PVOID byref;
    };
};
typedef VARIANT VARIANTARG;
typedef VARIANT* LPVARIANT;
typedef VARIANT* LPVARIANTARG;

// These macros take a pointer to a VARIANT and pick a member without looking at vt, so the caller
// checks the type first. They expand to lvalues, except V_ISBYREF, and can also be assigned to.
#define V_VT(v) ((v)->vt)
// Gives 0x4000 or 0, not 1 or 0: use it as a condition, not in a comparison with TRUE.
#define V_ISBYREF(v) (V_VT(v) & VT_BYREF)
#define V_I4(v) ((v)->lVal)
#define V_BOOL(v) ((v)->boolVal)
#define V_BOOLREF(v) ((v)->pboolVal)
#define V_BSTR(v) ((v)->bstrVal)
#define V_BSTRREF(v) ((v)->pbstrVal)
#define V_UNKNOWN(v) ((v)->punkVal)
#define V_DISPATCH(v) ((v)->pdispVal)
#define V_VARIANTREF(v) ((v)->pvarVal)
#define V_BYREF(v) ((v)->byref)

// Arguments of an IDispatch::Invoke call, the last argument first.
typedef struct tagDISPPARAMS {
    // For a call f(a, b, c), cArgs is 3, a is rgvarg[2] and c is rgvarg[0]; argument i, counted
    // from zero, is rgvarg[cArgs - 1 - i].
    VARIANTARG* rgvarg;
    // Named arguments come first in rgvarg and are included in cArgs; entry i here identifies
    // rgvarg[i]. A property put passes its new value this way, under DISPID_PROPERTYPUT.
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
} DISPPARAMS;

typedef struct tagEXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    PVOID pvReserved;
    // When set, the caller runs this function before reading the texts, which lets the callee
    // postpone building them.
    HRESULT(STDMETHODCALLTYPE* pfnDeferredFillIn)(struct tagEXCEPINFO*);
    SCODE scode;
} EXCEPINFO, *LPEXCEPINFO;

// Late-bound calls by dispatch identifier.
struct IDispatch : IUnknown {
    // The order of the virtual methods is the binary interface: inserting or reordering one shifts
    // the slots that already built callers use.
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                                    DISPID* rgDispId) = 0;
    virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                             DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                             UINT* puArgErr) = 0;
};
typedef IDispatch* LPDISPATCH;

typedef enum tagSYSKIND { SYS_WIN16 = 0, SYS_WIN32 = 1, SYS_MAC = 2 } SYSKIND;
typedef enum tagTYPEKIND {
    // The values after this one count up implicitly, giving TKIND_COCLASS 5 and TKIND_MAX 8, so a
    // new kind in the middle would renumber those behind it.
    TKIND_ENUM = 0,
    TKIND_RECORD,
    TKIND_MODULE,
    TKIND_INTERFACE,
    TKIND_DISPATCH,
    TKIND_COCLASS,
    TKIND_ALIAS,
    TKIND_UNION,
    TKIND_MAX
} TYPEKIND;

#define TYPEFLAG_FCANCREATE 0x2
#define LIBFLAG_FRESTRICTED 0x1
#define LIBFLAG_FCONTROL 0x2
#define LIBFLAG_FHIDDEN 0x4

typedef struct tagTLIBATTR {
    GUID guid;
    LCID lcid;
    SYSKIND syskind;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    WORD wLibFlags;
} TLIBATTR, *LPTLIBATTR;

// The part of a type's attributes this platform's type libraries carry.
typedef struct tagTYPEATTR {
    GUID guid;
    LCID lcid;
    TYPEKIND typekind;
    WORD wTypeFlags;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
} TYPEATTR, *LPTYPEATTR;

// One type of a type library (this platform offers its attributes and names).
struct ITypeInfo : IUnknown {
    // The attributes go back through ReleaseTypeAttr on the same object, not through a general
    // free function.
    virtual HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** ppTypeAttr) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                                       DWORD* pdwHelpContext, BSTR* pBstrHelpFile) = 0;
    virtual void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* pTypeAttr) = 0;
};

// A loaded type library: its attributes, its types and their names.
struct ITypeLib : IUnknown {
    // Returns the count itself, not an HRESULT as IDispatch's method of the same name does; type
    // indices run from 0 to count - 1.
    virtual UINT STDMETHODCALLTYPE GetTypeInfoCount() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index, TYPEKIND* pTKind) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** ppTLibAttr) = 0;
    // index -1 names the library itself.
    virtual HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString,
                                                       DWORD* pdwHelpContext, BSTR* pBstrHelpFile) = 0;
    virtual void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR* pTLibAttr) = 0;
};
typedef ITypeLib* LPTYPELIB;

extern "C" {
extern const IID IID_IDispatch;
extern const IID IID_ITypeInfo;
extern const IID IID_ITypeLib;
}
