// RegisterTypeLib: the usual registry entries of a type library and of its
// interfaces under HKEY_CLASSES_ROOT.
//
//   TypeLib\{LIBID}\MAJOR.MINOR               (default) = doc text (else name)
//   TypeLib\{LIBID}\MAJOR.MINOR\LCID\win32    (default) = full path  (LCID in hex)
//   TypeLib\{LIBID}\MAJOR.MINOR\FLAGS         (default) = library flags, decimal
//   TypeLib\{LIBID}\MAJOR.MINOR\HELPDIR       (default) = help folder ("" when none)
//   Interface\{IID}                           (default) = interface name
//   Interface\{IID}\ProxyStubClsid32          (default) = the automation marshaller
//   Interface\{IID}\TypeLib                   (default) = {LIBID}, Version = MAJOR.MINOR
//
// Every interface of the library is registered (the device registers only
// automation-compatible ones; this platform has no marshalling to tell apart).
#include "registry_key.h"

#include <ce/objbase.h>

#include <string>

namespace {

using ce::com::WriteRegString;

constexpr const wchar_t* kAutomationMarshaller = L"{00020424-0000-0000-C000-000000000046}";

std::wstring GuidText(REFGUID guid) {
    WCHAR text[CHARS_IN_GUID];
    StringFromGUID2(guid, text, CHARS_IN_GUID);
    return text;
}

// Frees BSTRs when the scope ends.
struct BstrHolder {
    BSTR value = nullptr;
    ~BstrHolder() { SysFreeString(value); }
    std::wstring Text() const { return value ? std::wstring(value, SysStringLen(value)) : std::wstring(); }
};

// Writes the Interface\{IID} entries of type `index` when it is an interface.
LONG RegisterInterface(ITypeLib* lib, UINT index, const std::wstring& libId, const std::wstring& version) {
    TYPEKIND kind;
    if (FAILED(lib->GetTypeInfoType(index, &kind)) || (kind != TKIND_INTERFACE && kind != TKIND_DISPATCH)) {
        return ERROR_SUCCESS;
    }
    ITypeInfo* info = nullptr;
    if (FAILED(lib->GetTypeInfo(index, &info))) return ERROR_INVALID_DATA;
    TYPEATTR* attr = nullptr;
    HRESULT hr = info->GetTypeAttr(&attr);
    if (FAILED(hr)) {
        info->Release();
        return ERROR_INVALID_DATA;
    }
    std::wstring key = L"Interface\\" + GuidText(attr->guid);
    info->ReleaseTypeAttr(attr);
    info->Release();

    BstrHolder name;
    lib->GetDocumentation(static_cast<INT>(index), &name.value, nullptr, nullptr, nullptr);
    LONG rc = WriteRegString(HKEY_CLASSES_ROOT, key, nullptr, name.Text());
    if (rc == ERROR_SUCCESS) rc = WriteRegString(HKEY_CLASSES_ROOT, key + L"\\ProxyStubClsid32", nullptr, kAutomationMarshaller);
    if (rc == ERROR_SUCCESS) rc = WriteRegString(HKEY_CLASSES_ROOT, key + L"\\TypeLib", nullptr, libId);
    if (rc == ERROR_SUCCESS) rc = WriteRegString(HKEY_CLASSES_ROOT, key + L"\\TypeLib", L"Version", version);
    return rc;
}

}  // namespace

extern "C" {

HRESULT WINAPI RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir) {
    if (!ptlib || !szFullPath) return E_INVALIDARG;
    TLIBATTR* attr = nullptr;
    HRESULT hr = ptlib->GetLibAttr(&attr);
    if (FAILED(hr)) return hr;
    std::wstring libId = GuidText(attr->guid);
    WCHAR buf[32];
    std::swprintf(buf, 32, L"%x.%x", attr->wMajorVerNum, attr->wMinorVerNum);
    std::wstring version = buf;
    std::swprintf(buf, 32, L"%lx", static_cast<unsigned long>(attr->lcid));
    std::wstring lcid = buf;
    std::swprintf(buf, 32, L"%u", attr->wLibFlags);
    std::wstring flags = buf;
    ptlib->ReleaseTLibAttr(attr);

    BstrHolder name, doc;
    ptlib->GetDocumentation(-1, &name.value, &doc.value, nullptr, nullptr);
    std::wstring title = doc.value ? doc.Text() : name.Text();

    std::wstring base = L"TypeLib\\" + libId + L"\\" + version;
    LONG rc = WriteRegString(HKEY_CLASSES_ROOT, base, nullptr, title);
    if (rc == ERROR_SUCCESS) rc = WriteRegString(HKEY_CLASSES_ROOT, base + L"\\" + lcid + L"\\win32", nullptr, szFullPath);
    if (rc == ERROR_SUCCESS) rc = WriteRegString(HKEY_CLASSES_ROOT, base + L"\\FLAGS", nullptr, flags);
    if (rc == ERROR_SUCCESS) rc = WriteRegString(HKEY_CLASSES_ROOT, base + L"\\HELPDIR", nullptr, szHelpDir ? szHelpDir : L"");
    for (UINT i = 0; rc == ERROR_SUCCESS && i < ptlib->GetTypeInfoCount(); ++i) {
        rc = RegisterInterface(ptlib, i, libId, version);
    }
    return rc == ERROR_SUCCESS ? S_OK : TYPE_E_REGISTRYACCESS;
}

}  // extern "C"
