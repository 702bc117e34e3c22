// The English texts of the device's error codes, as FormatMessageW gives them.
#pragma once
#include <ce/windef.h>

namespace ce::kernel {

// The text of `code` (a Win32 error or an HRESULT), or null when it has none.
const wchar_t* ErrorText(DWORD code);

}  // namespace ce::kernel
