// Window classes of this process.
#pragma once
#include <ce/windows.h>

#include <memory>
#include <string>

namespace ce::user {

struct WindowClass {
    std::wstring name;
    ATOM atom;
    UINT style;
    WNDPROC proc;
    HINSTANCE instance;
};

// The class registered under a name (any letter case) or an atom
// (MAKEINTATOM), or null.
std::shared_ptr<const WindowClass> FindWindowClass(LPCWSTR nameOrAtom);
// Whether a class-name argument is an atom rather than a text.
inline bool IsAtomArgument(LPCWSTR nameOrAtom) {
    return reinterpret_cast<ULONG_PTR>(nameOrAtom) <= 0xffff;
}
// Compares two names the way the window manager does: ignoring letter case.
bool SameName(std::wstring_view a, std::wstring_view b);

}  // namespace ce::user
