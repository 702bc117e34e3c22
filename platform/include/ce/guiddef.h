// Comparing GUIDs, and the all-zero GUID, as the device's headers offer them.
#pragma once
#include <cstring>
#include "windef.h"

typedef GUID* LPGUID;
typedef const GUID* LPCGUID;
typedef IID* LPIID;
typedef CLSID* LPCLSID;

// True when both GUIDs hold the same 16 bytes.
inline BOOL IsEqualGUID(REFGUID a, REFGUID b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)

inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b) != FALSE; }
inline bool operator!=(REFGUID a, REFGUID b) { return !(a == b); }

extern "C" {
extern const GUID GUID_NULL;
}
#define IID_NULL GUID_NULL
#define CLSID_NULL GUID_NULL
