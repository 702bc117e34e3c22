// reg: reads and changes a device's registry from a shell, in the syntax of
// the desktop's reg.exe (query, add, delete).
#include <ce/windows.h>
#include <ce_internal/text.h>

#include "command_line.h"
#include "device_option.h"
#include "error_words.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <strings.h>
#include <unistd.h>

namespace {

// Besides being handed to the command-line parser, this text is what main prints for "/?" and
// "-?". The /t list has to match the types that Add accepts and EncodeData can encode, and the
// option letters have to match ParseArguments.
constexpr const char* kUsage =
    "usage: reg [--device DIR] query KEY [/v NAME | /ve]\n"
    "       reg [--device DIR] add KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]\n"
    "       reg [--device DIR] delete KEY [/v NAME | /ve] [/f]\n"
    "       reg --help | --version\n"
    "\n"
    "Reads and changes the registry of a device.\n"
    "\n"
    "  KEY        ROOT\\SUBKEY, ROOT one of HKLM (HKEY_LOCAL_MACHINE), HKCR (HKEY_CLASSES_ROOT),\n"
    "             HKCU (HKEY_CURRENT_USER). Names ignore letter case.\n"
    "  /v NAME    the value NAME; /ve the key's default value.\n"
    "  /t TYPE    REG_SZ (default), REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_BINARY.\n"
    "  /d DATA    REG_DWORD: decimal or 0x hex; REG_BINARY: hex digits;\n"
    "             REG_MULTI_SZ: items separated by \\0. Default: empty.\n"
    "  /f         add over an existing value, or delete, without asking.\n"
    "             Without /f the question is asked on a terminal; elsewhere\n"
    "             (scripts, pipes) the change is refused.\n"
    "  --device DIR  the device folder (default: $OMBRIX_DEVICE, else the default device).\n"
    "\n"
    "Query prints the key, then one line per value (\"    NAME    TYPE    DATA\"),\n"
    "then the full names of its subkeys.\n"
    "Exit status: 0 when done, 1 on any error or refusal, 2 when the command\n"
    "line makes no sense.\n";

// One registry root with the two spellings a user may type for it. Output uses the long spelling,
// whichever one was typed.
struct Root {
    const char* shortName;
    const char* longName;
    HKEY handle;
};

// ParseKey leaves a pointer into this table in KeyPath::root, so the entries must stay in place
// for as long as a KeyPath is in use.
const Root kRoots[] = {
    {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
};

struct TypeName {
    const char* name;
    DWORD type;
};

// Read in both directions: TypeText turns a stored number into a name, Add turns the /t argument
// into a number. REG_NONE, REG_DWORD_BIG_ENDIAN and REG_LINK are here for display; Add recognises
// them but refuses to write them.
constexpr TypeName kTypes[] = {
    {"REG_NONE", REG_NONE},         {"REG_SZ", REG_SZ},       {"REG_EXPAND_SZ", REG_EXPAND_SZ},
    {"REG_BINARY", REG_BINARY},     {"REG_DWORD", REG_DWORD}, {"REG_DWORD_BIG_ENDIAN", REG_DWORD_BIG_ENDIAN},
    {"REG_LINK", REG_LINK},         {"REG_MULTI_SZ", REG_MULTI_SZ},
};

// A parsed command line.
struct Request {
    std::string operation;
    std::string key;
    // Unset and "" mean different things: unset makes the command act on the key itself, while ""
    // selects the default value.
    std::optional<std::string> valueName;  // set with /v or /ve ("")
    // Kept as typed and not checked while parsing; Add looks it up in kTypes, and the other
    // operations ignore it.
    std::string type = "REG_SZ";
    std::string data;
    // Skips the question in Add and Delete; Query does not look at it.
    bool force = false;
};

// The key a command names: its root and the path below it.
struct KeyPath {
    // Null until ParseKey finds a matching root, which is how it detects an unknown one. It points
    // into kRoots and is not owned.
    const Root* root = nullptr;
    // Without trailing backslashes; empty when the command names a root itself, which Delete
    // refuses to remove.
    std::wstring subKey;
    std::string display;  // as reg.exe prints it: long root name, then the path
};

// The lengths are compared first because strncasecmp is given just one length: without that test
// "v" would match "ve". The bound also matters because a string_view need not end in a terminator.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Returns the exit status as well as printing, so that callers can write "return Fail(...)".
// Messages go to stderr, which keeps stdout for query results.
int Fail(const std::string& message) {
    std::cerr << "ERROR: " << message << "\n";
    return 1;
}

// The device's text for a registry error code, with the code.
std::string ErrorText(LONG error) {
    return ombrix::cli::ErrorWords(static_cast<unsigned long>(error)) + " (error " + std::to_string(error) + ")";
}

// Splits at the first backslash: "hklm\Software\" gives the root HKLM, the subkey "Software" and
// the display text "HKEY_LOCAL_MACHINE\Software". The caller must pass a fresh KeyPath, since a
// root left from an earlier call would hide an unknown name.
bool ParseKey(const std::string& text, KeyPath* key) {
    const size_t cut = text.find('\\');
    const std::string_view rootName = std::string_view(text).substr(0, cut);
    for (const Root& root : kRoots) {
        if (SameIgnoringCase(rootName, root.shortName) || SameIgnoringCase(rootName, root.longName)) key->root = &root;
    }
    if (!key->root) return false;
    // With no backslash the whole text was the root name and the path is empty. Trailing
    // backslashes are dropped next, so "HKLM\" also means the root itself.
    std::string rest = cut == std::string::npos ? std::string() : text.substr(cut + 1);
    while (!rest.empty() && rest.back() == '\\') rest.pop_back();
    key->subKey = ce::FromUtf8(rest);
    key->display = std::string(key->root->longName) + (rest.empty() ? "" : "\\" + rest);
    return true;
}

// Reads the command line; false (with a message) when it makes no sense.
bool ParseArguments(const std::vector<std::string>& args, Request* request, std::string* problem) {
    // The operation and the key are positional and must come first; the options after them may
    // stand in any order, and a repeated one replaces the earlier setting.
    if (args.size() < 2) {
        *problem = args.empty() ? "missing operation and key" : "missing key";
        return false;
    }
    request->operation = args[0];
    request->key = args[1];
    for (size_t i = 2; i < args.size(); ++i) {
        std::string option = args[i];
        // Both "/v" and "-v" are accepted. A lone "/" is refused here, so the option name cut out
        // below is never empty.
        if (option.size() < 2 || (option[0] != '/' && option[0] != '-')) {
            *problem = "invalid argument \"" + option + "\"";
            return false;
        }
        option = option.substr(1);
        const bool hasNext = i + 1 < args.size();
        if (SameIgnoringCase(option, "f")) {
            request->force = true;
        } else if (SameIgnoringCase(option, "ve")) {
            request->valueName = "";
        } else if ((SameIgnoringCase(option, "v") || SameIgnoringCase(option, "t") || SameIgnoringCase(option, "d")) && hasNext) {
            // The next argument is taken whatever it looks like, so "/d /f" stores the text "/f"
            // as data and does not set force. This is also how data such as "-1" gets through.
            const std::string& argument = args[++i];
            if (SameIgnoringCase(option, "v")) request->valueName = argument;
            if (SameIgnoringCase(option, "t")) request->type = argument;
            if (SameIgnoringCase(option, "d")) request->data = argument;
        } else {
            // Reached for an unknown option and for /v, /t or /d as the last argument, which get
            // different messages. The index has not moved on this path, so args[i] is still the
            // option as typed, with its prefix.
            const bool wantsValue = SameIgnoringCase(option, "v") || SameIgnoringCase(option, "t") || SameIgnoringCase(option, "d");
            *problem = wantsValue ? args[i] + " needs a value" : "invalid argument \"" + args[i] + "\"";
            return false;
        }
    }
    return true;
}

std::string TypeText(DWORD type) {
    for (const TypeName& entry : kTypes) {
        if (entry.type == type) return entry.name;
    }
    return "0x" + std::to_string(type);
}

// Two upper-case digits per byte, high half first: the byte 63 gives "3F". EncodeData reads the
// same form for REG_BINARY, so printed data can be given back to /d.
std::string HexBytes(const std::vector<BYTE>& data) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (const BYTE b : data) {
        hex.push_back(kDigits[b >> 4]);
        hex.push_back(kDigits[b & 15]);
    }
    return hex;
}

// A value's data as reg.exe shows it.
std::string DataText(DWORD type, const std::vector<BYTE>& data) {
    const auto* chars = reinterpret_cast<const WCHAR*>(data.data());
    // Counts whole characters; leftover bytes at the end that do not fill one are not shown.
    const size_t count = data.size() / sizeof(WCHAR);
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        // Stored text need not end in a terminator, so the search for one is bounded by the data's
        // size. Anything after the first terminator is not shown.
        return ce::ToUtf8(std::wstring_view(chars, wcsnlen(chars, count)));
    case REG_MULTI_SZ: {
        std::string text;
        size_t start = 0;
        // Stops at the empty string that closes the list, or at the end of the data if that is
        // missing. Items are joined with a literal backslash and zero, the separator that
        // EncodeData splits on.
        while (start < count && chars[start]) {
            const size_t length = wcsnlen(chars + start, count - start);
            if (!text.empty()) text += "\\0";
            text += ce::ToUtf8(std::wstring_view(chars + start, length));
            start += length + 1;
        }
        return text;
    }
    case REG_DWORD:
        // Only data of exactly four bytes is shown as a number, for example 16 as "0x10"; any
        // other size falls back to hex bytes, so the memcpy below never reads past the end.
        if (data.size() == sizeof(DWORD)) {
            DWORD value;
            std::memcpy(&value, data.data(), sizeof value);
            char text[16];
            std::snprintf(text, sizeof text, "0x%x", value);
            return text;
        }
        return HexBytes(data);
    default:
        return HexBytes(data);
    }
}

void PrintValue(const std::wstring& name, DWORD type, const std::vector<BYTE>& data) {
    const std::string shown = name.empty() ? "(Default)" : ce::ToUtf8(name);
    std::cout << "    " << shown << "    " << TypeText(type) << "    " << DataText(type, data) << "\n";
}

// Reads one value; ERROR_SUCCESS or the registry's error.
LONG ReadValue(HKEY key, const std::wstring& name, DWORD* type, std::vector<BYTE>* data) {
    DWORD size = 0;
    LONG error = RegQueryValueExW(key, name.c_str(), nullptr, type, nullptr, &size);
    // The first call asked only for the size. Another process may enlarge the value before the
    // second call, which then answers ERROR_MORE_DATA with the new size, so the read is repeated
    // with a larger buffer until it fits or fails differently.
    while (error == ERROR_SUCCESS || error == ERROR_MORE_DATA) {
        data->resize(size);
        error = RegQueryValueExW(key, name.c_str(), nullptr, type, data->data(), &size);
        if (error == ERROR_SUCCESS) {
            // The value may also have shrunk since its size was asked; this cuts the buffer to
            // what was really read.
            data->resize(size);
            return ERROR_SUCCESS;
        }
    }
    return error;
}

// The spelling a value name was created with (names ignore letter case).
std::wstring StoredValueName(HKEY key, const std::wstring& name) {
    // Walks the key's values until one matches. If none does, or enumeration fails, the caller's
    // own spelling is returned, so this affects only what is displayed.
    for (DWORD index = 0;; ++index) {
        WCHAR stored[16384];
        // The call takes the buffer's capacity here and replaces it with the name's length, so it
        // must be set again in each round.
        DWORD length = sizeof stored / sizeof stored[0];
        if (RegEnumValueW(key, index, stored, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) return name;
        if (length == name.size() && _wcsnicmp(stored, name.c_str(), length) == 0) return std::wstring(stored, length);
    }
}

// Opens the key a command names; reports a missing one.
LONG OpenKey(const KeyPath& path, HKEY* key) {
    // Prints nothing itself. Query and Delete turn the code into a message, while Add takes a
    // failure to mean that there is no old value to ask about.
    return RegOpenKeyExW(path.root->handle, path.subKey.c_str(), 0, KEY_ALL_ACCESS, key);
}

// Asks a Yes/No question on a terminal; elsewhere refuses, as nobody can answer.
bool Confirm(const std::string& question) {
    // Tests standard input, where the answer would come from. A script therefore gets a refusal at
    // once instead of waiting or having piped data read as an answer.
    if (!isatty(STDIN_FILENO)) {
        std::cerr << "ERROR: " << question << " Not on a terminal, so nothing was changed: use /f.\n";
        return false;
    }
    std::cout << question << " (Yes/No)? " << std::flush;
    // Stays empty when input ends before an answer, which then counts as a refusal, as does
    // everything except "y" and "yes" in any letter case.
    std::string answer;
    std::getline(std::cin, answer);
    if (SameIgnoringCase(answer, "y") || SameIgnoringCase(answer, "yes")) return true;
    std::cerr << "The operation was cancelled.\n";
    return false;
}

// With /v or /ve prints that one value, otherwise all values and then the subkeys' full names.
// Output is written as the enumeration goes, so an error partway leaves the lines already printed
// on stdout and the message on stderr.
int Query(const Request& request, const KeyPath& path) {
    HKEY key = nullptr;
    LONG error = OpenKey(path, &key);
    if (error == ERROR_FILE_NOT_FOUND) return Fail("The system was unable to find the specified registry key or value.");
    if (error != ERROR_SUCCESS) return Fail(ErrorText(error));

    if (request.valueName) {
        DWORD type = 0;
        std::vector<BYTE> data;
        const std::wstring name = ce::FromUtf8(*request.valueName);
        error = ReadValue(key, name, &type, &data);
        // The spelling is looked up while the key is still open, and only for a value that was
        // read.
        const std::wstring stored = error == ERROR_SUCCESS ? StoredValueName(key, name) : name;
        RegCloseKey(key);
        if (error == ERROR_FILE_NOT_FOUND) return Fail("The system was unable to find the specified registry key or value.");
        if (error != ERROR_SUCCESS) return Fail(ErrorText(error));
        std::cout << "\n" << path.display << "\n";
        PrintValue(stored, type, data);
        std::cout << "\n";
        return 0;
    }

    std::cout << "\n" << path.display << "\n";

    for (DWORD index = 0;; ++index) {
        WCHAR name[16384];
        DWORD nameLength = sizeof name / sizeof name[0];
        DWORD type = 0;
        DWORD size = 0;
        error = RegEnumValueW(key, index, name, &nameLength, nullptr, &type, nullptr, &size);
        if (error != ERROR_SUCCESS) break;
        std::vector<BYTE> data;
        error = ReadValue(key, std::wstring(name, nameLength), &type, &data);
        if (error != ERROR_SUCCESS) break;
        PrintValue(std::wstring(name, nameLength), type, data);
    }
    // Running out of items is the normal end of the loop. Any other code, from the enumeration or
    // from ReadValue, is a real failure and the subkeys are not listed.
    if (error != ERROR_NO_MORE_ITEMS) {
        RegCloseKey(key);
        return Fail(ErrorText(error));
    }
    std::cout << "\n";
    for (DWORD index = 0;; ++index) {
        WCHAR name[256];
        DWORD nameLength = sizeof name / sizeof name[0];
        error = RegEnumKeyExW(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (error != ERROR_SUCCESS) break;
        std::cout << path.display << "\\" << ce::ToUtf8(std::wstring_view(name, nameLength)) << "\n";
    }
    RegCloseKey(key);
    return error == ERROR_NO_MORE_ITEMS ? 0 : Fail(ErrorText(error));
}

// The bytes to store for DATA of TYPE; false when DATA does not fit the type.
bool EncodeData(DWORD type, const std::string& text, std::vector<BYTE>* data) {
    data->clear();
    // Copies one character more than the text holds, so the terminator is stored too: "ab" takes
    // three characters.
    auto appendWide = [data](const std::wstring& wide) {
        const auto* bytes = reinterpret_cast<const BYTE*>(wide.c_str());
        data->insert(data->end(), bytes, bytes + (wide.size() + 1) * sizeof(WCHAR));
    };
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        appendWide(ce::FromUtf8(text));
        return true;
    case REG_MULTI_SZ: {
        size_t start = 0;
        while (start < text.size()) {
            const size_t cut = text.find("\\0", start);
            const std::string item = text.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
            // An empty item would read back as the end of the list and hide what follows, so
            // "a\0\0b" is refused. One separator at the very end is accepted: after "a\0" the
            // start equals the size and the loop ends with one item.
            if (item.empty()) return false;
            appendWide(ce::FromUtf8(item));
            start = cut == std::string::npos ? text.size() : cut + 2;
        }
        // Adds just a terminator, the empty string that closes the list. With empty DATA it is all
        // that is stored.
        appendWide(L"");
        return true;
    }
    case REG_DWORD: {
        // Both cases need their own test: strtoull accepts a minus sign and wraps the number
        // around, and for empty text it gives 0 with nothing left over. A REG_DWORD therefore
        // needs an explicit /d.
        if (text.empty() || text[0] == '-') return false;
        char* end = nullptr;
        // strtoull sets errno on overflow but does not clear it on success, so an older error
        // would otherwise be taken for a bad number.
        errno = 0;
        const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
        if (errno || *end || value > 0xFFFFFFFFULL) return false;
        const DWORD dword = static_cast<DWORD>(value);
        const auto* bytes = reinterpret_cast<const BYTE*>(&dword);
        data->assign(bytes, bytes + sizeof dword);
        return true;
    }
    case REG_BINARY: {
        if (text.size() % 2) return false;
        for (size_t i = 0; i < text.size(); i += 2) {
            // Checked before converting because stoul would accept "1g" as 1 and throw on "zz". A
            // valid pair such as "0a" becomes the byte 10.
            if (!std::isxdigit(static_cast<unsigned char>(text[i])) || !std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
                return false;
            }
            data->push_back(static_cast<BYTE>(std::stoul(text.substr(i, 2), nullptr, 16)));
        }
        return true;
    }
    default:
        return false;
    }
}

// Type and data are checked before the registry is touched, so a bad command line does not leave a
// new, empty key behind. Without /v or /ve only the key is created, and /d is not looked at.
int Add(const Request& request, const KeyPath& path) {
    std::optional<DWORD> type;
    for (const TypeName& entry : kTypes) {
        if (SameIgnoringCase(request.type, entry.name)) type = entry.type;
    }
    if (!type || (*type != REG_SZ && *type != REG_EXPAND_SZ && *type != REG_MULTI_SZ && *type != REG_DWORD &&
                  *type != REG_BINARY)) {
        return ombrix::cli::UsageError("reg", "unsupported type \"" + request.type + "\"");
    }
    std::vector<BYTE> data;
    if (request.valueName && !EncodeData(*type, request.data, &data)) {
        return ombrix::cli::UsageError("reg", "invalid data \"" + request.data + "\" for " + request.type);
    }
    const std::wstring valueName = ce::FromUtf8(request.valueName.value_or(""));

    // Asks only when the value is already there; a missing key or value goes straight to the
    // write. The handle is closed before the question, so the key is not held open while the user
    // thinks.
    if (request.valueName && !request.force) {
        HKEY existing = nullptr;
        if (OpenKey(path, &existing) == ERROR_SUCCESS) {
            DWORD size = 0;
            const LONG found = RegQueryValueExW(existing, valueName.c_str(), nullptr, nullptr, nullptr, &size);
            RegCloseKey(existing);
            const std::string shown = request.valueName->empty() ? "(Default)" : *request.valueName;
            if (found == ERROR_SUCCESS && !Confirm("Value " + shown + " exists, overwrite it?")) return 1;
        }
    }

    HKEY key = nullptr;
    LONG error = RegCreateKeyExW(path.root->handle, path.subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                 nullptr);
    if (error != ERROR_SUCCESS) return Fail(ErrorText(error));
    if (request.valueName) {
        error = RegSetValueExW(key, valueName.c_str(), 0, *type, data.data(), static_cast<DWORD>(data.size()));
    }
    // Flushes only after a successful write, and keeps the first error for the report below; the
    // key is closed either way.
    if (error == ERROR_SUCCESS) error = RegFlushKey(key);
    RegCloseKey(key);
    if (error != ERROR_SUCCESS) return Fail(ErrorText(error));
    std::cout << "The operation completed successfully.\n";
    return 0;
}

// Opening the key first lets a missing one be reported before any question is asked. For a value
// the same handle does the deletion; for a whole key it is closed again and the key is deleted by
// its path from the root.
int Delete(const Request& request, const KeyPath& path) {
    HKEY key = nullptr;
    LONG error = OpenKey(path, &key);
    if (error == ERROR_FILE_NOT_FOUND) return Fail("The system was unable to find the specified registry key or value.");
    if (error != ERROR_SUCCESS) return Fail(ErrorText(error));

    if (request.valueName) {
        const std::wstring valueName = ce::FromUtf8(*request.valueName);
        DWORD size = 0;
        error = RegQueryValueExW(key, valueName.c_str(), nullptr, nullptr, nullptr, &size);
        const std::string shown = request.valueName->empty() ? "(Default)" : *request.valueName;
        // Three ways on from here: the value exists and is deleted, it exists and the user
        // declines, which ends with status 1, or the lookup failed and its error is reported after
        // the key is closed.
        if (error == ERROR_SUCCESS && (request.force || Confirm("Delete the registry value " + shown + "?"))) {
            error = RegDeleteValueW(key, valueName.c_str());
        } else if (error == ERROR_SUCCESS) {
            RegCloseKey(key);
            return 1;
        }
        RegCloseKey(key);
    } else {
        RegCloseKey(key);
        // The root is refused even with /f.
        if (path.subKey.empty()) return Fail("A root key cannot be deleted.");
        if (!request.force && !Confirm("Permanently delete the registry key " + path.display + "?")) return 1;
        error = RegDeleteKeyW(path.root->handle, path.subKey.c_str());
    }
    if (error == ERROR_FILE_NOT_FOUND) return Fail("The system was unable to find the specified registry key or value.");
    if (error != ERROR_SUCCESS) return Fail(ErrorText(error));
    std::cout << "The operation completed successfully.\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Options only come first: after the operation, "/v" and data such as
    // "-1" are reg's own.
    static constexpr ombrix::cli::Option kOptions[] = {{"device", "DIR"}};
    const ombrix::cli::Program program{"reg", kUsage, kOptions, true};
    ombrix::cli::Arguments args;
    // A result of zero or more is the exit status of a run that is already finished; a negative
    // one means carry on.
    if (int done = ombrix::cli::ParseCommandLine(program, argc, argv, &args); done >= 0) return done;
    // Handled before a device is selected, so help is available without one.
    if (!args.operands.empty() && (args.operands[0] == "/?" || args.operands[0] == "-?")) {
        std::cout << kUsage;
        return 0;
    }
    if (!ombrix::cli::UseDevice(program.name, args.Value("device"), false)) return 1;

    Request request;
    std::string problem;
    if (!ParseArguments(args.operands, &request, &problem)) return ombrix::cli::UsageError(program.name, problem);
    KeyPath path;
    if (!ParseKey(request.key, &path)) return ombrix::cli::UsageError(program.name, "invalid key name \"" + request.key + "\"");

    // The operation is compared last, so a command with both a bad key and an unknown operation is
    // reported for its key.
    if (SameIgnoringCase(request.operation, "query")) return Query(request, path);
    if (SameIgnoringCase(request.operation, "add")) return Add(request, path);
    if (SameIgnoringCase(request.operation, "delete")) return Delete(request, path);
    return ombrix::cli::UsageError(program.name, "invalid operation \"" + request.operation + "\"");
}
