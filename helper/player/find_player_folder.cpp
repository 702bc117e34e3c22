#include <ce/windows.h>

#include <cstring>
#include <cwchar>
#include <mutex>

#include "player/player_control.h"

namespace {

const WCHAR kProgramFiles[] = L"\\Program Files\\TCPMP";
const WCHAR kStorageCard[] = L"\\Storage Card\\Program Files\\TCPMP";
const WCHAR kWindows[] = L"\\Windows";
const WCHAR kWindowsTcpmp[] = L"\\Windows\\TCPMP";
const WCHAR kMyDocuments[] = L"\\My Documents";

// The answer of the first search, kept for the life of the module. It is
// written only inside the one search and read only after it.
WCHAR folderCache[MAX_PATH];
std::once_flag folderSearched;

// Reads "Location" into the cache; false when there is no usable value.
// A value that fills the whole buffer without a terminator is refused:
// cutting it would name a different folder.
bool ReadLocation() {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\TCPMP", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return false;
    memset(folderCache, 0, sizeof folderCache);
    DWORD size = sizeof folderCache;
    LONG rc = RegQueryValueExW(key, L"Location", nullptr, nullptr, reinterpret_cast<BYTE*>(folderCache), &size);
    RegCloseKey(key);
    if (rc == ERROR_SUCCESS && folderCache[MAX_PATH - 1] == L'\0') return folderCache[0] != L'\0';
    folderCache[0] = L'\0';
    return false;
}

// Puts `folder` into the cache and tells whether it holds the player.
bool TryFolder(const WCHAR* folder) {
    wcsncpy(folderCache, folder, MAX_PATH - 1);
    folderCache[MAX_PATH - 1] = L'\0';
    return FileExistsIn(folderCache, PlayerProgramName);
}

// The one search: "Location" first, then the fixed folders, "\My Documents"
// when none holds the player.
void SearchPlayerFolder() {
    bool found = ReadLocation() ? FileExistsIn(folderCache, PlayerProgramName) : TryFolder(kProgramFiles);
    if (found) return;
    const WCHAR* second = wcscmp(folderCache, kProgramFiles) == 0 ? kStorageCard : kProgramFiles;
    if (TryFolder(second)) return;
    if (TryFolder(kWindows)) return;
    if (TryFolder(kWindowsTcpmp)) return;
    wcsncpy(folderCache, kMyDocuments, MAX_PATH - 1);
}

}  // namespace

// The player's folder, which also holds the playlist and the log; searched
// once, by whichever thread asks first, while any other first caller waits.
LPCWSTR FindPlayerFolder() {
    std::call_once(folderSearched, SearchPlayerFolder);
    return folderCache;
}

// Tells whether folder\fileName can be opened for reading.
bool FileExistsIn(LPCWSTR folder, LPCWSTR fileName) {
    WCHAR path[MAX_PATH];
    int n = _snwprintf(path, MAX_PATH, L"%s\\%s", folder, fileName);
    if (n < 0 || n >= MAX_PATH) return false;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}
