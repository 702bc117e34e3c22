// Picks the format class for an address: by the extension of its path, or
// by the content type its server announced.
#include "node_registry.h"

#include <cwctype>
#include <string>
#include <string_view>

namespace {

bool SameText(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (towlower(static_cast<wint_t>(a[i])) != towlower(static_cast<wint_t>(b[i])))
            return false;
    return true;
}

std::wstring_view Trim(std::wstring_view s) {
    while (!s.empty() && iswspace(static_cast<wint_t>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && iswspace(static_cast<wint_t>(s.back())))
        s.remove_suffix(1);
    return s;
}

// True when one of the `sep`-separated items of `list` (up to ':' in each) equals `word`.
bool ListHas(const wchar_t* list, wchar_t sep, std::wstring_view word) {
    if (!list || word.empty())
        return false;
    std::wstring_view rest(list);
    while (!rest.empty()) {
        size_t end = rest.find(sep);
        std::wstring_view item = rest.substr(0, end);
        item = item.substr(0, item.find(L':'));
        if (SameText(Trim(item), word))
            return true;
        if (end == std::wstring_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return false;
}

// The extension of an address's path, without query or fragment.
std::wstring_view Extension(std::wstring_view address) {
    address = address.substr(0, address.find_first_of(L"?#"));
    size_t slash = address.find_last_of(L"/\\");
    if (slash != std::wstring_view::npos)
        address.remove_prefix(slash + 1);
    size_t dot = address.rfind(L'.');
    return dot == std::wstring_view::npos ? std::wstring_view() : address.substr(dot + 1);
}

}  // namespace

extern "C" fourcc_t Format_FindClass(const wchar_t* address, const char* contentType) {
    std::wstring_view ext = address ? Extension(address) : std::wstring_view();
    std::wstring type;
    for (const char* c = contentType; c && *c && *c != ';'; ++c)
        type += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    std::wstring_view typeWord = Trim(type);
    for (const nodedef& def : ce::player::ClassesDerivedFrom(FORMAT_CLASS)) {
        if (ListHas(StringFind(def.Class, FORMAT_EXTS), L';', ext) ||
            ListHas(StringFind(def.Class, FORMAT_CONTENTTYPE), L',', typeWord))
            return def.Class;
    }
    return 0;
}
