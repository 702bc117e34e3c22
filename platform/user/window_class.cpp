// RegisterClassW / UnregisterClassW: classes are process-wide, as on the
// device, and looked up ignoring letter case.
#include "window_class.h"

#include <ce_internal/process_wide.h>
#include <ce_internal/seam_hooks.h>

#include <cwctype>
#include <map>
#include <mutex>

namespace ce::user {
namespace {

// Keeps one table of window classes per process, keyed by atom and guarded by a single lock.
// Registering searches for the name and inserts the class under one hold of that lock, so two
// threads cannot both add the same name. Lookups hand out shared pointers to constant entries, so
// a class found earlier stays valid after it leaves the table.
constexpr size_t kClassNameMax = 256;
constexpr ATOM kFirstAtom = 0xC000;

struct ClassTable {
    std::mutex lock;
    std::map<ATOM, std::shared_ptr<const WindowClass>> byAtom;
    // Counts from 0xC000 to 0xFFFF; the increment after that wraps this 16-bit value to 0, which
    // marks the atoms as used up. Atoms of removed classes are not handed out again.
    ATOM nextAtom = kFirstAtom;
};

ClassTable& Classes() { return ce::ProcessWide<ClassTable>(); }

// The caller must already hold the table's lock. An atom is found by key, a name by walking the
// whole map.
std::shared_ptr<const WindowClass> FindLocked(ClassTable& table, LPCWSTR nameOrAtom) {
    if (!nameOrAtom) return nullptr;
    if (IsAtomArgument(nameOrAtom)) {
        auto found = table.byAtom.find(static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(nameOrAtom)));
        return found == table.byAtom.end() ? nullptr : found->second;
    }
    for (const auto& [atom, cls] : table.byAtom)
        if (SameName(cls->name, nameOrAtom)) return cls;
    return nullptr;
}

}  // namespace

bool SameName(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
    return true;
}

std::shared_ptr<const WindowClass> FindWindowClass(LPCWSTR nameOrAtom) {
    auto& table = Classes();
    std::lock_guard<std::mutex> hold(table.lock);
    return FindLocked(table, nameOrAtom);
}

}  // namespace ce::user

using namespace ce::user;

// Registers a window class for this process; returns its atom.
extern "C" ATOM WINAPI RegisterClassW(const WNDCLASSW* lpWndClass) {
    DWORD error = 0;
    if (CeSeamShouldFail("RegisterClassW", &error)) {
        SetLastError(error);
        return 0;
    }
    // The atom test has to precede the copy of the name below, since a value up to 0xffff is a
    // number and not a pointer to text.
    if (!lpWndClass || !lpWndClass->lpszClassName || IsAtomArgument(lpWndClass->lpszClassName) ||
        !lpWndClass->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::wstring name = lpWndClass->lpszClassName;
    if (name.empty() || name.size() > kClassNameMax) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto& table = Classes();
    std::lock_guard<std::mutex> hold(table.lock);
    if (FindLocked(table, name.c_str())) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    if (table.nextAtom == 0) {  // all 16 384 atoms used
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    ATOM atom = table.nextAtom++;
    table.byAtom[atom] = std::make_shared<const WindowClass>(
        WindowClass{name, atom, lpWndClass->style, lpWndClass->lpfnWndProc, lpWndClass->hInstance});
    return atom;
}

// Removes a class; windows already made from it keep working.
extern "C" BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE) {
    auto& table = Classes();
    std::lock_guard<std::mutex> hold(table.lock);
    // Holding this pointer keeps the atom passed to erase readable while its map entry is
    // destroyed.
    auto cls = FindLocked(table, lpClassName);
    if (!cls) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    table.byAtom.erase(cls->atom);
    return TRUE;
}
