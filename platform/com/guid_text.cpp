// GUIDs as text: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex.
#include <ce/objbase.h>

#include <cwchar>

namespace {

// Value of one hex digit, or -1.
int HexValue(WCHAR c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// Reads `digits` hex digits at text[pos]; false when one is not a digit.
bool ReadHex(LPCOLESTR text, int pos, int digits, unsigned long long* value) {
    *value = 0;
    for (int i = 0; i < digits; ++i) {
        int v = HexValue(text[pos + i]);
        if (v < 0) return false;
        *value = (*value << 4) | static_cast<unsigned>(v);
    }
    return true;
}

// Parses the braced form exactly; false for anything else.
bool ParseGuid(LPCOLESTR text, GUID* guid) {
    if (!text || std::wcslen(text) != 38 || text[0] != L'{' || text[37] != L'}') return false;
    if (text[9] != L'-' || text[14] != L'-' || text[19] != L'-' || text[24] != L'-') return false;
    unsigned long long v;
    GUID g{};
    if (!ReadHex(text, 1, 8, &v)) return false;
    g.Data1 = static_cast<DWORD>(v);
    if (!ReadHex(text, 10, 4, &v)) return false;
    g.Data2 = static_cast<WORD>(v);
    if (!ReadHex(text, 15, 4, &v)) return false;
    g.Data3 = static_cast<WORD>(v);
    static const int kBytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(text, kBytePos[i], 2, &v)) return false;
        g.Data4[i] = static_cast<BYTE>(v);
    }
    *guid = g;
    return true;
}

}  // namespace

extern "C" {

// Writes the braced text of a GUID; characters written with the terminator, 0 when cchMax is short.
int WINAPI StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
    if (!lpsz || cchMax < CHARS_IN_GUID) return 0;
    std::swprintf(lpsz, CHARS_IN_GUID, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(rguid.Data1), rguid.Data2, rguid.Data3, rguid.Data4[0], rguid.Data4[1],
                  rguid.Data4[2], rguid.Data4[3], rguid.Data4[4], rguid.Data4[5], rguid.Data4[6], rguid.Data4[7]);
    return CHARS_IN_GUID;
}

HRESULT WINAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
    if (!pclsid) return E_INVALIDARG;
    if (!lpsz || !*lpsz) {
        *pclsid = GUID_NULL;
        return S_OK;
    }
    if (!ParseGuid(lpsz, pclsid)) {
        *pclsid = GUID_NULL;
        return CO_E_CLASSSTRING;
    }
    return S_OK;
}

HRESULT WINAPI IIDFromString(LPCOLESTR lpsz, LPIID lpiid) {
    if (!lpiid) return E_INVALIDARG;
    if (!ParseGuid(lpsz, lpiid)) return E_INVALIDARG;
    return S_OK;
}

}  // extern "C"
