// BSTR: wide text on the heap with its byte length in the 32-bit word just
// before the first character and a terminator after the last, as on the device.
#include <ce/oleauto.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

constexpr size_t kPrefix = sizeof(DWORD);
// Longest text a 32-bit byte count can describe.
constexpr UINT kMaxBytes = 0x7FFFFFF0u;

// The block of `bytes` bytes of text (plus prefix and a wide terminator), prefix set.
BSTR AllocBytes(const void* data, UINT bytes) {
    if (bytes > kMaxBytes) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + bytes + sizeof(WCHAR)));
    if (!block) return nullptr;
    DWORD count = bytes;
    std::memcpy(block, &count, kPrefix);
    if (data) std::memcpy(block + kPrefix, data, bytes);
    else std::memset(block + kPrefix, 0, bytes);
    std::memset(block + kPrefix + bytes, 0, sizeof(WCHAR));
    return reinterpret_cast<BSTR>(block + kPrefix);
}

DWORD ByteCount(BSTR text) {
    DWORD count;
    std::memcpy(&count, reinterpret_cast<unsigned char*>(text) - kPrefix, kPrefix);
    return count;
}

}  // namespace

extern "C" {

// A BSTR copy of a zero-terminated text; NULL for NULL.
BSTR WINAPI SysAllocString(const OLECHAR* psz) {
    if (!psz) return nullptr;
    return SysAllocStringLen(psz, static_cast<UINT>(std::wcslen(psz)));
}

// A BSTR of `ui` characters copied from strIn (zero-filled when strIn is NULL).
BSTR WINAPI SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
    if (ui > kMaxBytes / sizeof(OLECHAR)) return nullptr;
    return AllocBytes(strIn, ui * static_cast<UINT>(sizeof(OLECHAR)));
}

// A BSTR holding `len` raw bytes (narrow text, say).
BSTR WINAPI SysAllocStringByteLen(LPCSTR psz, UINT len) {
    return AllocBytes(psz, len);
}

void WINAPI SysFreeString(BSTR bstrString) {
    if (!bstrString) return;
    std::free(reinterpret_cast<unsigned char*>(bstrString) - kPrefix);
}

// Characters of a BSTR (embedded zeros included); 0 for NULL.
UINT WINAPI SysStringLen(BSTR pbstr) {
    return pbstr ? ByteCount(pbstr) / sizeof(OLECHAR) : 0;
}

UINT WINAPI SysStringByteLen(BSTR bstr) {
    return bstr ? ByteCount(bstr) : 0;
}

}  // extern "C"
