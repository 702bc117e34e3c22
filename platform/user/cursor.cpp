// Cursors: the system's standard cursors as stable shared handles, and the
// one cursor that is up (process-wide; none at start, as on a touch screen).
#include <ce/windows.h>

#include <atomic>

namespace {

struct StandardCursor {
    WORD id;
};

constexpr StandardCursor kStandardCursors[] = {{32512}, {32513}, {32514}, {32515}, {32516}, {32650}};

std::atomic<HCURSOR> shownCursor{nullptr};

HCURSOR HandleOf(const StandardCursor& cursor) {
    return reinterpret_cast<HCURSOR>(const_cast<StandardCursor*>(&cursor));
}

bool IsKnownCursor(HCURSOR cursor) {
    for (const auto& standard : kStandardCursors)
        if (HandleOf(standard) == cursor) return true;
    return false;
}

}  // namespace

// Loads one of the system's standard cursors; module resources hold none here.
extern "C" HCURSOR WINAPI LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName) {
    auto id = reinterpret_cast<ULONG_PTR>(lpCursorName);
    if (!hInstance && id <= 0xffff)
        for (const auto& standard : kStandardCursors)
            if (standard.id == id) return HandleOf(standard);
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

// Puts a cursor up (NULL: none) and returns the one that was up before.
extern "C" HCURSOR WINAPI SetCursor(HCURSOR hCursor) {
    if (hCursor && !IsKnownCursor(hCursor)) {
        SetLastError(ERROR_INVALID_CURSOR_HANDLE);
        return nullptr;
    }
    return shownCursor.exchange(hCursor);
}

// The cursor that is up now.
extern "C" HCURSOR WINAPI GetCursor(void) {
    return shownCursor.load();
}
