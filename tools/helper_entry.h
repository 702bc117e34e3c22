// The browser's helper-list entry of the Ombrix helper object: while this
// key exists, every new browser window loads the helper.
#pragma once
#include <ce/windows.h>

inline constexpr const WCHAR* kHelperEntryKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\"
    L"{93AFDD66-D450-42F5-9997-1E58C5582292}";
