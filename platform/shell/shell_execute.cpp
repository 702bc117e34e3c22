// The shell's execute request: a file is opened with the program that
// HKEY_CLASSES_ROOT associates with its extension, a program is run.
#include <ce/windows.h>

#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The device's record length: its pointers are 32 bits wide.
constexpr DWORD kDeviceRecordSize = 60;

// hInstApp after a successful request (any value above 32 means success).
constexpr INT_PTR kSuccessInstance = 42;

// The extension of a path's last name, dot included ("" when it has none).
std::wstring_view ExtensionOf(std::wstring_view path) {
    const size_t nameStart = path.find_last_of(L'\\');
    const std::wstring_view name = nameStart == std::wstring_view::npos ? path : path.substr(nameStart + 1);
    const size_t dot = name.find_last_of(L'.');
    return dot == std::wstring_view::npos ? std::wstring_view() : name.substr(dot);
}

// The default text value of HKEY_CLASSES_ROOT\`path`, without terminators;
// false when the key or value is missing, empty or not text.
bool ReadClassText(const std::wstring& path, std::wstring* text) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0;
    DWORD size = 0;
    LONG error = RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size);
    std::vector<WCHAR> buffer(size / sizeof(WCHAR) + 1, L'\0');
    if (error == ERROR_SUCCESS) {
        size = static_cast<DWORD>(buffer.size() * sizeof(WCHAR));
        error = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &size);
    }
    RegCloseKey(key);
    if (error != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    text->assign(buffer.data(), wcsnlen(buffer.data(), size / sizeof(WCHAR)));
    return !text->empty();
}

// The open command ("<program> <arguments>") registered for the file's
// extension and the verb, as on the device: .ext -> class -> class\Shell\verb\Command.
bool FindCommand(std::wstring_view extension, std::wstring_view verb, std::wstring* command) {
    if (extension.empty()) return false;
    std::wstring className;
    if (!ReadClassText(std::wstring(extension), &className)) return false;
    return ReadClassText(className + L"\\Shell\\" + std::wstring(verb) + L"\\Command", command);
}

// Splits a command into its program (quoted, or up to the first blank) and
// the rest, with the file put in place of %1 (appended when there is no %1)
// and the parameters in place of %*.
void ExpandCommand(std::wstring_view command, std::wstring_view file, std::wstring_view parameters,
                   std::wstring* program, std::wstring* arguments) {
    while (!command.empty() && command.front() == L' ') command.remove_prefix(1);
    std::wstring_view rest;
    if (!command.empty() && command.front() == L'"') {
        const size_t close = command.find(L'"', 1);
        *program = command.substr(1, close == std::wstring_view::npos ? std::wstring_view::npos : close - 1);
        rest = close == std::wstring_view::npos ? std::wstring_view() : command.substr(close + 1);
    } else {
        const size_t blank = command.find(L' ');
        *program = command.substr(0, blank);
        rest = blank == std::wstring_view::npos ? std::wstring_view() : command.substr(blank + 1);
    }
    while (!rest.empty() && rest.front() == L' ') rest.remove_prefix(1);

    arguments->clear();
    bool filePlaced = false;
    for (size_t i = 0; i < rest.size(); ++i) {
        const wchar_t next = i + 1 < rest.size() ? rest[i + 1] : L'\0';
        if (rest[i] != L'%' || next == L'\0') {
            arguments->push_back(rest[i]);
            continue;
        }
        ++i;
        if (next == L'1' || next == L'L' || next == L'l') {
            arguments->append(file);
            filePlaced = true;
        } else if (next == L'*') {
            arguments->append(parameters);
        } else if (next == L'%') {
            arguments->push_back(L'%');
        } else {
            arguments->push_back(L'%');
            arguments->push_back(next);
        }
    }
    if (!filePlaced) {
        if (!arguments->empty()) arguments->push_back(L' ');
        arguments->append(file);
    }
}

// Ends a failed request: the last error and the record's failure code.
BOOL Fail(LPSHELLEXECUTEINFO info, DWORD error, INT_PTR instance) {
    info->hInstApp = reinterpret_cast<HINSTANCE>(instance);
    SetLastError(error);
    return FALSE;
}

// The record's failure code for a process-creation error.
INT_PTR InstanceForError(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND: return SE_ERR_FNF;
    case ERROR_PATH_NOT_FOUND: return SE_ERR_PNF;
    case ERROR_ACCESS_DENIED: return SE_ERR_ACCESSDENIED;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return SE_ERR_OOM;
    default: return SE_ERR_FNF;
    }
}

}  // namespace

extern "C" {

// Opens lpFile with its associated program, or runs it when it is a program;
// FALSE with ERROR_NO_ASSOCIATION when nothing is associated with the file.
BOOL WINAPI ShellExecuteEx(LPSHELLEXECUTEINFO lpExecInfo) {
    if (!lpExecInfo || (lpExecInfo->cbSize != kDeviceRecordSize && lpExecInfo->cbSize != sizeof(SHELLEXECUTEINFO))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    LPSHELLEXECUTEINFO info = lpExecInfo;
    info->hProcess = nullptr;
    if (!info->lpFile || !info->lpFile[0]) return Fail(info, ERROR_FILE_NOT_FOUND, SE_ERR_FNF);
    const std::wstring_view file(info->lpFile);
    const std::wstring_view parameters = info->lpParameters ? info->lpParameters : L"";

    const DWORD attributes = GetFileAttributesW(info->lpFile);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError() == ERROR_PATH_NOT_FOUND ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
        return Fail(info, error, InstanceForError(error));
    }

    std::wstring program;
    std::wstring arguments;
    const std::wstring_view extension = ExtensionOf(file);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) && _wcsicmp(std::wstring(extension).c_str(), L".exe") == 0) {
        program = file;
        arguments = parameters;
    } else {
        const std::wstring_view verb = info->lpVerb && info->lpVerb[0] ? info->lpVerb : L"open";
        std::wstring command;
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) || !FindCommand(extension, verb, &command)) {
            return Fail(info, ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC);
        }
        ExpandCommand(command, file, parameters, &program, &arguments);
        if (program.empty()) return Fail(info, ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC);
    }

    PROCESS_INFORMATION process{};
    std::vector<WCHAR> commandLine(arguments.begin(), arguments.end());
    commandLine.push_back(L'\0');
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                        &process)) {
        const DWORD error = GetLastError();
        return Fail(info, error, InstanceForError(error));
    }
    CloseHandle(process.hThread);
    if (info->fMask & SEE_MASK_NOCLOSEPROCESS) {
        info->hProcess = process.hProcess;
    } else {
        CloseHandle(process.hProcess);
    }
    info->hInstApp = reinterpret_cast<HINSTANCE>(kSuccessInstance);
    return TRUE;
}

}  // extern "C"
