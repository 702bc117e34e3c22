// FindFirstFileW / FindNextFileW: the entries of one device folder whose
// names match a pattern with "*" and "?", ignoring letter case.
#include <ce/winbase.h>
#include <ce_internal/device.h>
#include <ce_internal/text.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "ce_internal/fold_case.h"
#include "kernel_objects.h"

namespace ce::kernel {
namespace {

// Lists a folder once and then serves the result from memory. FindFirstFileW splits the path into
// folder and pattern, collects the host names that Matches accepts, sorts them and lets MakeEntry
// turn them into find records. The records live in a FindObject behind the returned handle, and
// FindNextFileW moves through them with the object's next index. Changes made to the folder after
// the first call therefore do not show up in a running search.
struct FindObject : Object {
    std::vector<WIN32_FIND_DATAW> entries;
    size_t next = 0;
};

// Passed to CloseHandleOf by FindClose as the test for the kind of object.
bool IsFind(const Object& o) { return dynamic_cast<const FindObject*>(&o) != nullptr; }

// Whether `name` matches `pattern` ("*" any run, "?" one character), case-blind.
bool Matches(std::wstring_view pattern, std::wstring_view name) {
    // Remembers just the latest star: starP is its place in the pattern, and starN is where the
    // text after its run begins. With "*.txt" and "a.b.txt", the star first takes nothing, then
    // "a"; ".b" fails against ".t", so the run grows until ".txt" fits at index 3.
    size_t p = 0, n = 0, starP = std::wstring_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == L'?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
            ++p, ++n;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            starP = p++, starN = n;
        } else if (starP != std::wstring_view::npos) {
            // On a mismatch, the star swallows one more character and matching resumes just after
            // it. Without an earlier star the mismatch is final.
            p = starP + 1, n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') ++p;
    // The name is used up, so what is left of the pattern must have been stars alone; "a*" matches
    // "a", but "a?" does not.
    return p == pattern.size();
}

// Moves the host's count from 1970 to the 1601 start and splits the 64-bit result into low and
// high halves. Nanoseconds round down to whole steps, so 250 ns adds 2.
FILETIME FileTimeOf(const timespec& t) {
    // 100-nanosecond steps since 1601-01-01.
    const ULONGLONG ticks = (static_cast<ULONGLONG>(t.tv_sec) + 11644473600ULL) * 10000000ULL +
                            static_cast<ULONGLONG>(t.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// The find record of one host entry; false when its name does not fit.
bool MakeEntry(const std::string& folder, const std::string& name, WIN32_FIND_DATAW& out) {
    const std::wstring wide = FromUtf8(name);
    // The name field needs room for the closing zero, so the longest name that fits is MAX_PATH -
    // 1 characters.
    if (wide.size() >= MAX_PATH) return false;
    struct stat st;
    // An entry deleted since it was listed, or a link without a target, is left out of the results
    // instead of failing the search.
    if (stat((folder + "/" + name).c_str(), &st) != 0) return false;
    out = WIN32_FIND_DATAW{};
    out.dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    if (!(st.st_mode & S_IWUSR)) out.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
    if (!out.dwFileAttributes) out.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    out.ftCreationTime = FileTimeOf(st.st_ctim);
    out.ftLastAccessTime = FileTimeOf(st.st_atim);
    out.ftLastWriteTime = FileTimeOf(st.st_mtim);
    out.nFileSizeHigh = S_ISDIR(st.st_mode) ? 0 : static_cast<DWORD>(static_cast<ULONGLONG>(st.st_size) >> 32);
    out.nFileSizeLow = S_ISDIR(st.st_mode) ? 0 : static_cast<DWORD>(st.st_size);
    out.dwOID = static_cast<DWORD>(st.st_ino);
    std::wmemcpy(out.cFileName, wide.c_str(), wide.size() + 1);
    return true;
}

}  // namespace
}  // namespace ce::kernel

using namespace ce::kernel;

extern "C" {

HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
    if (!lpFileName || !lpFindFileData || !*lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::wstring path = lpFileName;
    const size_t split = path.find_last_of(L"\\/");
    // Wildcards work in the last part of the path alone. "\Temp\*.txt" searches "\Temp" for
    // "*.txt"; "*.txt" and "\*.txt" both search the root. A path ending in a separator leaves an
    // empty pattern and fails.
    const std::wstring pattern = split == std::wstring::npos ? path : path.substr(split + 1);
    const std::wstring folderPath = split == std::wstring::npos ? L"" : path.substr(0, split);
    const std::string folder = ce::HostPath(folderPath.empty() ? L"\\" : folderPath);
    if (folder.empty() || pattern.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // The platform's own state folder is not part of the device's files.
    const bool atRoot = folder == ce::DeviceRoot();
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || (atRoot && name == ".ce")) continue;
        // The comparison uses the wide form, but the host's own bytes are kept, because MakeEntry
        // needs them to reach the file.
        if (Matches(pattern, ce::FromUtf8(name))) names.push_back(name);
    }
    closedir(dir);
    // readdir promises no order, so sorting makes results repeatable. The order is by bytes, which
    // puts "B" before "a".
    std::sort(names.begin(), names.end());

    auto find = std::make_shared<FindObject>();
    for (const std::string& name : names) {
        WIN32_FIND_DATAW data;
        if (MakeEntry(folder, name, data)) find->entries.push_back(data);
    }
    // Covers both a pattern that matched nothing and matches that MakeEntry dropped.
    if (find->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *lpFindFileData = find->entries[0];
    // Record 0 has just been handed out, so FindNextFileW starts at 1.
    find->next = 1;
    return NewHandle(find);
}

BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
    auto find = LookupAs<FindObject>(hFindFile);
    if (!find) return FALSE;
    if (!lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The index stays put at the end, so repeated calls keep giving ERROR_NO_MORE_FILES.
    if (find->next >= find->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *lpFindFileData = find->entries[find->next++];
    return TRUE;
}

BOOL WINAPI FindClose(HANDLE hFindFile) { return CloseHandleOf(hFindFile, IsFind); }

}  // extern "C"
