// Windows: creation and destruction, geometry, window longs, showing and
// painting, and the default procedure. Top-level windows are published in
// the device's window table so that other processes can find them.
//
// Painting is recorded, not drawn: InvalidateRect marks a window, and the
// owner's GetMessageW (or UpdateWindow at once) delivers one WM_PAINT for it.
#include "window.h"

#include "message_channel.h"
#include "message_queue.h"
#include "window_table.h"

#include <ce_internal/device.h>
#include <ce_internal/process_wide.h>
#include <ce_internal/seam_hooks.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace ce::user {
namespace {

// The screen of a Pocket PC, for windows created with CW_USEDEFAULT.
constexpr int kScreenWidth = 240;
constexpr int kScreenHeight = 320;

struct WindowList {
    std::mutex lock;
    std::map<HWND, std::shared_ptr<Window>> windows;
    std::atomic<uint32_t> nextNumber{1};
};

WindowList& Windows() { return ce::ProcessWide<WindowList>(); }

HWND MakeHandle() {
    auto number = Windows().nextNumber.fetch_add(1);
    return reinterpret_cast<HWND>((static_cast<uintptr_t>(getpid()) << 32) | number);
}

unsigned long long OwnStartTime() {
    static std::atomic<pid_t> cachedPid{0};
    static std::atomic<unsigned long long> cachedStart{0};
    if (cachedPid.load() != getpid()) {
        cachedStart = ProcessStartTime(getpid());
        cachedPid = getpid();
    }
    return cachedStart.load();
}

// Screen rectangle of a window; the caller holds the list's lock.
RECT ScreenRectLocked(const Window& window) {
    LONG originX = 0, originY = 0;
    if (window.parent && (window.style & WS_CHILD)) {
        auto& list = Windows();
        auto parent = list.windows.find(window.parent);
        if (parent != list.windows.end()) {
            RECT outer = ScreenRectLocked(*parent->second);
            originX = outer.left;
            originY = outer.top;
        } else if (auto entry = LookupWindow(window.parent)) {
            originX = entry->rect.left;
            originY = entry->rect.top;
        }
    }
    LONG left = originX + window.x, top = originY + window.y;
    return RECT{left, top, left + window.cx, top + window.cy};
}

// Rewrites a top-level window's entry in the device's table after a change.
void Republish(const std::shared_ptr<Window>& window) {
    WindowEntry entry{};
    std::string stateDir;
    {
        std::lock_guard<std::mutex> hold(Windows().lock);
        if (window->stateDir.empty()) return;
        stateDir = window->stateDir;
        entry.hwnd = window->hwnd;
        entry.pid = getpid();
        entry.processStart = OwnStartTime();
        entry.created = window->created;
        entry.style = window->style;
        entry.rect = ScreenRectLocked(*window);
        entry.className = window->cls->name;
        entry.title = window->title;
    }
    if (!PublishWindow(stateDir, entry))
        std::fprintf(stderr, "ombrix user: cannot publish window %p in %s\n", static_cast<void*>(entry.hwnd),
                     stateDir.c_str());
}

// Removes a window from the process and the device, without messages.
void Forget(const std::shared_ptr<Window>& window) {
    std::string stateDir;
    {
        std::lock_guard<std::mutex> hold(Windows().lock);
        Windows().windows.erase(window->hwnd);
        stateDir = window->stateDir;
    }
    if (!stateDir.empty()) WithdrawWindow(stateDir, window->hwnd);
    DropTimersOf(*window->owner, window->hwnd);
}

// Destroys a window: WM_DESTROY to it, then its child and owned windows,
// then it is gone.
void Destroy(const std::shared_ptr<Window>& window) {
    {
        std::lock_guard<std::mutex> hold(Windows().lock);
        if (window->destroying) return;
        window->destroying = true;
    }
    LRESULT ignored = 0;
    SendToLocalWindow(window, WM_DESTROY, 0, 0, &ignored);
    std::vector<std::shared_ptr<Window>> children;
    {
        std::lock_guard<std::mutex> hold(Windows().lock);
        for (auto& [hwnd, other] : Windows().windows)
            if (other->parent == window->hwnd) children.push_back(other);
    }
    for (auto& child : children) Destroy(child);
    Forget(window);
}

// Marks a window for a paint and wakes its owner to deliver it.
void MarkForPaint(const std::shared_ptr<Window>& window) {
    {
        std::lock_guard<std::mutex> hold(Windows().lock);
        window->needsPaint = true;
    }
    window->owner->Wake();
}

// Whether a handle names a window of another process of this device that is still there.
std::optional<WindowEntry> ForeignWindow(HWND hwnd) {
    if (!hwnd || ProcessOfWindow(hwnd) == getpid()) return std::nullopt;
    return LookupWindow(hwnd);
}

// Sets the last error for a handle that is not a window of this process.
void FailForeignOrInvalid(HWND hwnd) {
    SetLastError(ForeignWindow(hwnd) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
}

}  // namespace

pid_t ProcessOfWindow(HWND hwnd) {
    return static_cast<pid_t>(reinterpret_cast<uintptr_t>(hwnd) >> 32);
}

std::shared_ptr<Window> LocalWindow(HWND hwnd) {
    if (!hwnd) return nullptr;
    std::lock_guard<std::mutex> hold(Windows().lock);
    auto found = Windows().windows.find(hwnd);
    return found == Windows().windows.end() ? nullptr : found->second;
}

LRESULT CallProcedure(const std::shared_ptr<Window>& window, UINT msg, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc;
    {
        std::lock_guard<std::mutex> hold(Windows().lock);
        proc = window->proc;
    }
    return proc ? proc(window->hwnd, msg, wParam, lParam) : 0;
}

HWND TakePendingPaint(const ThreadQueue* queue, HWND filter, bool remove) {
    std::lock_guard<std::mutex> hold(Windows().lock);
    for (auto& [hwnd, window] : Windows().windows) {
        if (window->owner.get() != queue || !window->needsPaint || !(window->style & WS_VISIBLE)) continue;
        if (filter && filter != hwnd) continue;
        if (remove) window->needsPaint = false;
        return hwnd;
    }
    return nullptr;
}

void DropWindowsOfQueue(const ThreadQueue* queue) {
    std::vector<std::shared_ptr<Window>> owned;
    {
        std::lock_guard<std::mutex> hold(Windows().lock);
        for (auto& [hwnd, window] : Windows().windows)
            if (window->owner.get() == queue) owned.push_back(window);
    }
    for (auto& window : owned) Forget(window);
}

}  // namespace ce::user

using namespace ce::user;

// Creates a window of a registered class and sends it WM_CREATE.
extern "C" HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle,
                                       int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                                       HINSTANCE hInstance, LPVOID lpParam) {
    DWORD error = 0;
    if (CeSeamShouldFail("CreateWindowExW", &error)) {
        SetLastError(error);
        return nullptr;
    }
    auto cls = FindWindowClass(lpClassName);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    bool child = (dwStyle & WS_CHILD) != 0;
    if (child && !hWndParent) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
    }
    if (hWndParent && !IsWindow(hWndParent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    auto window = std::make_shared<Window>();
    window->hwnd = MakeHandle();
    window->cls = cls;
    window->owner = CurrentQueue();
    window->proc = cls->proc;
    window->title = lpWindowName ? lpWindowName : L"";
    window->style = dwStyle;
    window->exStyle = dwExStyle;
    bool defaultPlace = X == CW_USEDEFAULT, defaultSize = nWidth == CW_USEDEFAULT;
    window->x = defaultPlace ? 0 : X;
    window->y = defaultPlace ? 0 : Y;
    window->cx = defaultSize ? (child ? 0 : kScreenWidth) : nWidth;
    window->cy = defaultSize ? (child ? 0 : kScreenHeight) : nHeight;
    window->parent = hWndParent;
    window->id = child ? reinterpret_cast<LONG_PTR>(hMenu) : 0;
    window->userData = 0;
    window->needsPaint = (dwStyle & WS_VISIBLE) != 0;
    window->created = std::chrono::system_clock::now().time_since_epoch().count();
    if (!child) {
        window->stateDir = ce::PlatformStateDir();
        if (!EnsureListener(window->stateDir))
            std::fprintf(stderr, "ombrix user: no message port for other processes in %s\n", window->stateDir.c_str());
    }
    {
        std::lock_guard<std::mutex> hold(Windows().lock);
        Windows().windows[window->hwnd] = window;
    }
    Republish(window);

    CREATESTRUCTW create{lpParam, hInstance, hMenu, hWndParent, window->cy, window->cx, window->y, window->x,
                         static_cast<LONG>(dwStyle), lpWindowName, lpClassName, dwExStyle};
    if (CallProcedure(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        Destroy(window);
        return nullptr;
    }
    return window->hwnd;
}

// Destroys a window of the calling thread.
extern "C" BOOL WINAPI DestroyWindow(HWND hWnd) {
    auto window = LocalWindow(hWnd);
    if (!window) {
        FailForeignOrInvalid(hWnd);
        return FALSE;
    }
    if (window->owner != CurrentQueue()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    Destroy(window);
    return TRUE;
}

// Whether a handle names a window of this device.
extern "C" BOOL WINAPI IsWindow(HWND hWnd) {
    return LocalWindow(hWnd) || ForeignWindow(hWnd);
}

// Whether a window and all its ancestors are shown.
extern "C" BOOL WINAPI IsWindowVisible(HWND hWnd) {
    for (auto window = LocalWindow(hWnd); window; window = LocalWindow(window->parent)) {
        std::lock_guard<std::mutex> hold(Windows().lock);
        if (!(window->style & WS_VISIBLE)) return FALSE;
        if (!(window->style & WS_CHILD)) return TRUE;
    }
    auto entry = ForeignWindow(hWnd);
    return entry && (entry->style & WS_VISIBLE);
}

// Finds the topmost (newest) top-level window of any process of the device
// with the given class and/or title (NULL matches any; letter case ignored).
extern "C" HWND WINAPI FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
    std::wstring className;
    if (lpClassName && IsAtomArgument(lpClassName)) {
        auto cls = FindWindowClass(lpClassName);
        if (!cls) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        className = cls->name;
    } else if (lpClassName) {
        className = lpClassName;
    }
    for (const auto& entry : ListWindows()) {
        if (lpClassName && !SameName(entry.className, className)) continue;
        if (lpWindowName && !SameName(entry.title, lpWindowName)) continue;
        return entry.hwnd;
    }
    return nullptr;
}

// The parent of a child window, or the owner of a top-level one.
extern "C" HWND WINAPI GetParent(HWND hWnd) {
    if (auto window = LocalWindow(hWnd)) return window->parent;
    if (!ForeignWindow(hWnd)) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
}

// The window's rectangle in screen coordinates.
extern "C" BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
    if (!lpRect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (auto window = LocalWindow(hWnd)) {
        std::lock_guard<std::mutex> hold(Windows().lock);
        *lpRect = ScreenRectLocked(*window);
        return TRUE;
    }
    if (auto entry = ForeignWindow(hWnd)) {
        *lpRect = entry->rect;
        return TRUE;
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
}

// The window's client area, from 0, 0 (windows here have no frame).
extern "C" BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
    RECT outer;
    if (!GetWindowRect(hWnd, &outer)) return FALSE;
    *lpRect = RECT{0, 0, outer.right - outer.left, outer.bottom - outer.top};
    return TRUE;
}

// Moves and resizes a window of this process (position relative to the parent for a child).
extern "C" BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
    return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight, SWP_NOZORDER | (bRepaint ? 0 : SWP_NOREDRAW));
}

// Moves, resizes, shows or hides a window of this process; stacking order is not kept here.
extern "C" BOOL WINAPI SetWindowPos(HWND hWnd, HWND, int X, int Y, int cx, int cy, UINT uFlags) {
    auto window = LocalWindow(hWnd);
    if (!window) {
        FailForeignOrInvalid(hWnd);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> hold(Windows().lock);
        if (!(uFlags & SWP_NOMOVE)) {
            window->x = X;
            window->y = Y;
        }
        if (!(uFlags & SWP_NOSIZE)) {
            window->cx = cx;
            window->cy = cy;
        }
        if (uFlags & SWP_SHOWWINDOW) window->style |= WS_VISIBLE;
        if (uFlags & SWP_HIDEWINDOW) window->style &= ~static_cast<DWORD>(WS_VISIBLE);
    }
    Republish(window);
    if (!(uFlags & SWP_NOREDRAW)) MarkForPaint(window);
    return TRUE;
}

// Reads a window long: procedure, style, extended style, child id or user data.
extern "C" LONG_PTR WINAPI GetWindowLongW(HWND hWnd, int nIndex) {
    auto window = LocalWindow(hWnd);
    if (!window) {
        auto entry = ForeignWindow(hWnd);
        if (entry && nIndex == GWL_STYLE) return static_cast<LONG_PTR>(entry->style);
        SetLastError(entry ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    std::lock_guard<std::mutex> hold(Windows().lock);
    switch (nIndex) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(window->proc);
    case GWL_STYLE: return static_cast<LONG_PTR>(window->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(window->exStyle);
    case GWL_ID: return window->id;
    case GWL_USERDATA: return window->userData;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    }
}

// Changes a window long and returns its previous value; GWL_WNDPROC swaps
// the window procedure (subclassing).
extern "C" LONG_PTR WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    auto window = LocalWindow(hWnd);
    if (!window) {
        FailForeignOrInvalid(hWnd);
        return 0;
    }
    LONG_PTR previous = 0;
    bool shown = false, restyled = false;
    {
        std::lock_guard<std::mutex> hold(Windows().lock);
        switch (nIndex) {
        case GWL_WNDPROC:
            if (!dwNewLong) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            previous = reinterpret_cast<LONG_PTR>(window->proc);
            window->proc = reinterpret_cast<WNDPROC>(dwNewLong);
            break;
        case GWL_STYLE:
            previous = static_cast<LONG_PTR>(window->style);
            window->style = static_cast<DWORD>(dwNewLong);
            shown = !(previous & WS_VISIBLE) && (window->style & WS_VISIBLE);
            restyled = true;
            break;
        case GWL_EXSTYLE:
            previous = static_cast<LONG_PTR>(window->exStyle);
            window->exStyle = static_cast<DWORD>(dwNewLong);
            break;
        case GWL_ID:
            previous = window->id;
            window->id = dwNewLong;
            break;
        case GWL_USERDATA:
            previous = window->userData;
            window->userData = dwNewLong;
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    }
    if (restyled) Republish(window);
    if (shown) MarkForPaint(window);
    return previous;
}

// Copies a window's title (bounded by nMaxCount, always terminated); returns its length.
extern "C" int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
    std::wstring title;
    if (auto window = LocalWindow(hWnd)) {
        std::lock_guard<std::mutex> hold(Windows().lock);
        title = window->title;
    } else if (auto entry = ForeignWindow(hWnd)) {
        title = entry->title;
    } else {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (!lpString || nMaxCount <= 0) return 0;
    size_t length = std::min(title.size(), static_cast<size_t>(nMaxCount - 1));
    title.copy(lpString, length);
    lpString[length] = L'\0';
    return static_cast<int>(length);
}

// Changes the title of a window of this process.
extern "C" BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
    auto window = LocalWindow(hWnd);
    if (!window) {
        FailForeignOrInvalid(hWnd);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> hold(Windows().lock);
        window->title = lpString ? lpString : L"";
    }
    Republish(window);
    return TRUE;
}

// Shows or hides a window of this process; returns whether it was visible before.
extern "C" BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
    auto window = LocalWindow(hWnd);
    if (!window) {
        FailForeignOrInvalid(hWnd);
        return FALSE;
    }
    bool wasVisible;
    {
        std::lock_guard<std::mutex> hold(Windows().lock);
        wasVisible = (window->style & WS_VISIBLE) != 0;
        if (nCmdShow == SW_HIDE)
            window->style &= ~static_cast<DWORD>(WS_VISIBLE);
        else
            window->style |= WS_VISIBLE;
    }
    bool nowVisible = nCmdShow != SW_HIDE;
    if (wasVisible != nowVisible) Republish(window);
    if (!wasVisible && nowVisible) MarkForPaint(window);
    return wasVisible;
}

// Delivers a pending paint at once, straight to the window procedure.
extern "C" BOOL WINAPI UpdateWindow(HWND hWnd) {
    auto window = LocalWindow(hWnd);
    if (!window) {
        FailForeignOrInvalid(hWnd);
        return FALSE;
    }
    bool paint;
    {
        std::lock_guard<std::mutex> hold(Windows().lock);
        paint = window->needsPaint && (window->style & WS_VISIBLE);
        if (paint) window->needsPaint = false;
    }
    LRESULT ignored = 0;
    if (paint) SendToLocalWindow(window, WM_PAINT, 0, 0, &ignored);
    return TRUE;
}

// Marks a window (NULL: every window of this process) as needing a paint.
extern "C" BOOL WINAPI InvalidateRect(HWND hWnd, const RECT*, BOOL) {
    if (!hWnd) {
        std::vector<std::shared_ptr<Window>> all;
        {
            std::lock_guard<std::mutex> hold(Windows().lock);
            for (auto& [hwnd, window] : Windows().windows) all.push_back(window);
        }
        for (auto& window : all) MarkForPaint(window);
        return TRUE;
    }
    auto window = LocalWindow(hWnd);
    if (!window) {
        FailForeignOrInvalid(hWnd);
        return FALSE;
    }
    MarkForPaint(window);
    return TRUE;
}

// What a window does with a message its procedure leaves alone: WM_CLOSE
// destroys it, WM_PAINT validates it, everything else answers 0.
extern "C" LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM, LPARAM) {
    switch (Msg) {
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_PAINT:
        if (auto window = LocalWindow(hWnd)) {
            std::lock_guard<std::mutex> hold(Windows().lock);
            window->needsPaint = false;
        }
        return 0;
    default:
        return 0;
    }
}

// Calls a window procedure, typically the one a subclass replaced.
extern "C" LRESULT WINAPI CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}
