// This platform's type libraries: a text that describes a library, its
// interfaces and its classes, parsed into a record that ITypeLib serves.
//
//   CE-TYPELIB 1
//   library IEXAMPLELib {GUID} 1.0 409 "Example 1.0 Type Library"
//   importlib "stdole2.tlb"
//   interface IExample {GUID} "IExample Interface" IUnknown
//   coclass Example {GUID} "Example Class" creatable IExample
//
// One item per line; words are separated by blanks; a text in double quotes
// is one word (it cannot hold a double quote). Blank lines and lines starting
// with "#" are skipped. The version is MAJOR.MINOR in decimal, the locale in hex.
#pragma once
#include <ce/oleauto.h>

#include <string>
#include <string_view>
#include <vector>

namespace ce::com {

inline constexpr std::string_view kTypeLibMagic = "CE-TYPELIB 1";

struct TypeEntry {
    std::wstring name;
    std::wstring doc;
    GUID guid{};
    TYPEKIND kind = TKIND_INTERFACE;
    WORD flags = 0;
    std::wstring related;  // an interface's base, a class's default interface
};

struct TypeLibData {
    TLIBATTR attr{};
    std::wstring name;
    std::wstring doc;
    std::vector<std::wstring> imports;
    std::vector<TypeEntry> types;
};

// Parses a type library text; false when it is not one or is malformed.
bool ParseTypeLib(std::string_view text, TypeLibData* out);

// A new ITypeLib (one reference) over parsed data.
ITypeLib* CreateTypeLib(TypeLibData data);

}  // namespace ce::com
