// Windows of this process and how window handles are formed: a handle
// carries the owning process id and a number local to it, so that it names
// one window across every process of the device.
#pragma once
#include <ce/windows.h>

#include "window_class.h"

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ce::user {

class ThreadQueue;

struct Window {
    HWND hwnd;
    std::shared_ptr<const WindowClass> cls;
    std::shared_ptr<ThreadQueue> owner;
    // The fields below are guarded by the window list's lock.
    WNDPROC proc;
    std::wstring title;
    DWORD style;
    DWORD exStyle;
    int x, y, cx, cy;  // relative to the parent for a child window
    HWND parent;
    LONG_PTR id;
    LONG_PTR userData;
    long long created;  // creation time; the newest window is on top
    bool needsPaint = false;
    bool destroying = false;
    std::string stateDir;  // state folder of the device it is published in ("" for child windows)
};

// The process a window handle belongs to.
pid_t ProcessOfWindow(HWND hwnd);
// A live window of this process, or null.
std::shared_ptr<Window> LocalWindow(HWND hwnd);
// Calls a window's current procedure on this thread.
LRESULT CallProcedure(const std::shared_ptr<Window>& window, UINT msg, WPARAM wParam, LPARAM lParam);
// A pending paint of one of the thread's visible windows (taken when remove is set), if any.
HWND TakePendingPaint(const ThreadQueue* queue, HWND filter, bool remove);
// Forgets the windows of a thread that ends, without messages.
void DropWindowsOfQueue(const ThreadQueue* queue);

}  // namespace ce::user
