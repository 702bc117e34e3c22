// LoadTypeLib and the ITypeLib/ITypeInfo objects over this platform's type
// library text (type_library.h).
#include "type_library.h"

#include <ce/windows.h>
#include <ce/objbase.h>
#include <ce_internal/device.h>
#include <ce_internal/text.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace ce::com {
namespace {

// Splits one line into words; a double-quoted text is one word. False on an unclosed quote.
bool SplitWords(std::string_view line, std::vector<std::string>* words) {
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        // A quote opens a text only at the start of a word: `ab"c d"` splits into `ab"c` and `d"`.
        if (line[i] == '"') {
            size_t end = line.find('"', i + 1);
            if (end == std::string_view::npos) return false;
            // The quotes are dropped, and `""` still yields an empty word, so an empty doc text
            // keeps its place in the word count.
            words->emplace_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        size_t end = line.find_first_of(" \t\r", i);
        if (end == std::string_view::npos) end = line.size();
        words->emplace_back(line.substr(i, end - i));
        i = end;
    }
    return true;
}

// IIDFromString rejects an empty text, whereas CLSIDFromString would accept it as GUID_NULL, so a
// library or type cannot get a null GUID from an empty word.
bool ParseGuidWord(const std::string& word, GUID* guid) {
    std::wstring wide = FromUtf8(word);
    return SUCCEEDED(IIDFromString(wide.c_str(), guid));
}

// "MAJOR.MINOR" in decimal, each at most 65535.
bool ParseVersion(const std::string& word, WORD* major, WORD* minor) {
    unsigned a = 0, b = 0;
    // `tail` catches anything after the minor number: "1.0" converts two items and passes, "1.0x"
    // converts three and "1" only one, so both fail.
    char tail = 0;
    if (std::sscanf(word.c_str(), "%u.%u%c", &a, &b, &tail) != 2 || a > 0xFFFF || b > 0xFFFF) return false;
    *major = static_cast<WORD>(a);
    *minor = static_cast<WORD>(b);
    return true;
}

bool ParseLocale(const std::string& word, LCID* lcid) {
    unsigned v = 0;
    char tail = 0;
    // The locale is read as hex, so "409" becomes 0x409 (1033); a trailing character would make
    // the count 2 and fail.
    if (std::sscanf(word.c_str(), "%x%c", &v, &tail) != 1) return false;
    *lcid = v;
    return true;
}

// Parses "interface NAME GUID DOC BASE" and "coclass NAME GUID DOC [creatable] DEFAULT".
bool ParseType(const std::vector<std::string>& w, TypeEntry* entry) {
    // The caller passes at least one word, so w[0] exists; the size check on the next line covers
    // w[1] to w[4].
    bool isClass = w[0] == "coclass";
    if (w.size() < 5 || !ParseGuidWord(w[2], &entry->guid)) return false;
    entry->name = FromUtf8(w[1]);
    entry->doc = FromUtf8(w[3]);
    entry->kind = isClass ? TKIND_COCLASS : TKIND_INTERFACE;
    size_t next = 4;
    if (isClass && w[next] == "creatable") {
        entry->flags |= TYPEFLAG_FCANCREATE;
        ++next;
    }
    // Exactly one word must remain, the base or default interface. A plain entry has 5 words (next
    // = 4) and a creatable class 6 (next = 5); a class line ending at "creatable" fails here.
    if (next + 1 != w.size()) return false;
    entry->related = FromUtf8(w[next]);
    return true;
}

// One type of a library, served straight from the library's own TypeEntry. It holds a reference on
// the library, because entry_ points into the library's data and would dangle once the library was
// deleted.
class TypeInfo final : public ITypeInfo {
public:
    TypeInfo(ITypeLib* lib, const TypeEntry* entry, LCID lcid) : lib_(lib), entry_(entry), lcid_(lcid) {
        lib_->AddRef();
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ITypeInfo) {
            *ppv = static_cast<ITypeInfo*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because the object may be gone by the time it is returned.
        ULONG left = --refs_;
        if (left == 0) {
            // This may delete the library and with it the entry behind entry_, so nothing may read
            // entry_ from here on.
            lib_->Release();
            delete this;
        }
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** ppTypeAttr) override {
        if (!ppTypeAttr) return E_INVALIDARG;
        // Each call allocates a fresh record, zeroed so that fields not set below read as 0. The
        // caller hands it back through ReleaseTypeAttr, which deletes it.
        auto* attr = new (std::nothrow) TYPEATTR{};
        if (!attr) return E_OUTOFMEMORY;
        attr->guid = entry_->guid;
        attr->lcid = lcid_;
        attr->typekind = entry_->kind;
        attr->wTypeFlags = entry_->flags;
        *ppTypeAttr = attr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* helpContext,
                                               BSTR* helpFile) override {
        // Only the type itself has documentation, asked for with DISPID_UNKNOWN; the library text
        // describes no members.
        if (memid != DISPID_UNKNOWN) return TYPE_E_ELEMENTNOTFOUND;
        // Each output is optional, and the strings handed out are new BSTRs that the caller frees
        // with SysFreeString.
        if (name) *name = SysAllocString(entry_->name.c_str());
        if (doc) *doc = SysAllocString(entry_->doc.c_str());
        if (helpContext) *helpContext = 0;
        if (helpFile) *helpFile = nullptr;
        return S_OK;
    }
    void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* attr) override { delete attr; }

private:
    // Starts at 1: the creator's reference, which GetTypeInfo passes to its caller without another
    // AddRef.
    std::atomic<ULONG> refs_{1};
    ITypeLib* lib_;
    const TypeEntry* entry_;
    LCID lcid_;
};

// The library object, which owns the parsed data. No method changes data_ after construction, and
// that must stay so: TypeInfo objects keep pointers to elements of data_.types, which a growing
// vector would invalidate.
class TypeLib final : public ITypeLib {
public:
    explicit TypeLib(TypeLibData data) : data_(std::move(data)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ITypeLib) {
            *ppv = static_cast<ITypeLib*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    UINT STDMETHODCALLTYPE GetTypeInfoCount() override { return static_cast<UINT>(data_.types.size()); }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, ITypeInfo** ppTInfo) override {
        if (!ppTInfo) return E_INVALIDARG;
        *ppTInfo = nullptr;
        // Valid indexes run from 0 to GetTypeInfoCount() - 1; the output is already NULL when this
        // fails.
        if (index >= data_.types.size()) return TYPE_E_ELEMENTNOTFOUND;
        *ppTInfo = new (std::nothrow) TypeInfo(this, &data_.types[index], data_.attr.lcid);
        return *ppTInfo ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index, TYPEKIND* kind) override {
        if (!kind) return E_INVALIDARG;
        if (index >= data_.types.size()) return TYPE_E_ELEMENTNOTFOUND;
        *kind = data_.types[index].kind;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) override {
        if (!ppTinfo) return E_INVALIDARG;
        *ppTinfo = nullptr;
        // Linear search in file order, so the first of several types with the same GUID wins.
        // GetTypeInfo creates the object and its reference.
        for (UINT i = 0; i < data_.types.size(); ++i) {
            if (data_.types[i].guid == guid) return GetTypeInfo(i, ppTinfo);
        }
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** ppTLibAttr) override {
        if (!ppTLibAttr) return E_INVALIDARG;
        *ppTLibAttr = new (std::nothrow) TLIBATTR(data_.attr);
        return *ppTLibAttr ? S_OK : E_OUTOFMEMORY;
    }
    // Index -1 means the library itself, 0 and up one of its types; other negative values are
    // refused. The sign is tested before the cast to size_t, which would turn a negative index
    // into a huge one.
    HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* name, BSTR* doc, DWORD* helpContext,
                                               BSTR* helpFile) override {
        const std::wstring* n = &data_.name;
        const std::wstring* d = &data_.doc;
        if (index >= 0) {
            if (static_cast<size_t>(index) >= data_.types.size()) return TYPE_E_ELEMENTNOTFOUND;
            n = &data_.types[index].name;
            d = &data_.types[index].doc;
        } else if (index != -1) {
            return TYPE_E_ELEMENTNOTFOUND;
        }
        if (name) *name = SysAllocString(n->c_str());
        if (doc) *doc = SysAllocString(d->c_str());
        if (helpContext) *helpContext = 0;
        if (helpFile) *helpFile = nullptr;
        return S_OK;
    }
    void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR* attr) override { delete attr; }

private:
    std::atomic<ULONG> refs_{1};
    TypeLibData data_;
};

// The text of a module's "TYPELIB" 1 resource; empty when it has none.
std::string TypeLibResource(LPCOLESTR file) {
    HMODULE module = LoadLibraryW(file);
    // An empty result is how LoadTypeLib learns to try the path as a plain text file instead.
    if (!module) return {};
    std::string text;
    HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(1), L"TYPELIB");
    if (res) {
        const void* data = LockResource(LoadResource(module, res));
        // The size is passed explicitly, so the resource needs no terminator. The bytes must be
        // copied before FreeLibrary, since resource data is valid only while its module is loaded.
        if (data) text.assign(static_cast<const char*>(data), SizeofResource(module, res));
    }
    FreeLibrary(module);
    return text;
}

// The contents of a type library file at a device path; empty when unreadable.
std::string TypeLibFile(LPCOLESTR file) {
    // HostPath turns the device path into one the host's file stream can open. Binary mode leaves
    // line ends untouched; ParseTypeLib drops the carriage returns itself.
    std::ifstream in(HostPath(file), std::ios::binary);
    if (!in) return {};
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

}  // namespace

// Reads the text line by line into a local record and moves it to *out only at the end, so a
// failed parse leaves the caller's record unchanged.
bool ParseTypeLib(std::string_view text, TypeLibData* out) {
    TypeLibData data;
    bool sawMagic = false;
    bool sawLibrary = false;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        // getline splits at the line feed only; without this, a text with CR LF line ends would
        // fail the exact comparison with the magic line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!sawMagic) {
            // The magic must be the very first line; even a blank line or a comment before it
            // makes the parse fail.
            if (line != kTypeLibMagic) return false;
            sawMagic = true;
            continue;
        }
        std::vector<std::string> w;
        if (!SplitWords(line, &w)) return false;
        // A line of blanks gives no words, so the emptiness test must come before w[0] is read.
        if (w.empty() || w[0][0] == '#') continue;
        if (w[0] == "library") {
            // Six words are required: the keyword, name, GUID, version, locale and doc text. A
            // second library line is an error, but its place among the other items is free.
            if (sawLibrary || w.size() != 6 || !ParseGuidWord(w[2], &data.attr.guid) ||
                !ParseVersion(w[3], &data.attr.wMajorVerNum, &data.attr.wMinorVerNum) ||
                !ParseLocale(w[4], &data.attr.lcid)) {
                return false;
            }
            data.attr.syskind = SYS_WIN32;
            data.name = FromUtf8(w[1]);
            data.doc = FromUtf8(w[5]);
            sawLibrary = true;
        } else if (w[0] == "importlib" && w.size() == 2) {
            data.imports.push_back(FromUtf8(w[1]));
        } else if (w[0] == "interface" || w[0] == "coclass") {
            TypeEntry entry;
            if (!ParseType(w, &entry)) return false;
            data.types.push_back(std::move(entry));
        } else {
            // An unknown keyword, or an importlib line without exactly one name, fails the whole
            // text instead of being skipped.
            return false;
        }
    }
    // Also catches an empty text, for which the loop never runs and even the magic goes unchecked.
    if (!sawLibrary) return false;
    *out = std::move(data);
    return true;
}

// Returns NULL when memory runs out, which LoadTypeLib reports as E_OUTOFMEMORY. The caller owns
// the single reference and ends it with Release.
ITypeLib* CreateTypeLib(TypeLibData data) {
    return new (std::nothrow) TypeLib(std::move(data));
}

}  // namespace ce::com

extern "C" {

// Loads a type library from a module's "TYPELIB" 1 resource, else from a type library file.
HRESULT WINAPI LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib) {
    if (!pptlib) return E_INVALIDARG;
    *pptlib = nullptr;
    if (!szFile || !*szFile) return E_INVALIDARG;
    std::string text = ce::com::TypeLibResource(szFile);
    // The file is read only when the module route gave no text. A resource that is present but
    // malformed does not fall back to the file; it ends in TYPE_E_INVDATAREAD below.
    if (text.empty()) text = ce::com::TypeLibFile(szFile);
    if (text.empty()) return TYPE_E_CANTLOADLIBRARY;
    ce::com::TypeLibData data;
    if (!ce::com::ParseTypeLib(text, &data)) return TYPE_E_INVDATAREAD;
    *pptlib = ce::com::CreateTypeLib(std::move(data));
    return *pptlib ? S_OK : E_OUTOFMEMORY;
}

}  // extern "C"
