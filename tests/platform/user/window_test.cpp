// Window classes and windows of one process: registration, creation errors,
// WM_CREATE, geometry, subclassing, window longs, destruction.
#include <ce/windows.h>
#include <ce_testing/seams.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_device.h"

using ombrix::test::TempDevice;

namespace {

// What the recording procedures saw, in order.
std::vector<std::string> seen;
CREATESTRUCTW lastCreate;
std::wstring lastCreateTitle;

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE: {
        lastCreate = *reinterpret_cast<CREATESTRUCTW*>(lParam);
        lastCreateTitle = lastCreate.lpszName ? lastCreate.lpszName : L"";
        seen.push_back("create");
        return 0;
    }
    case WM_DESTROY: {
        wchar_t title[64];
        GetWindowTextW(hwnd, title, 64);
        seen.push_back("destroy " + std::string(title, title + wcslen(title)) +
                       (IsWindow(hwnd) ? " (alive)" : " (gone)"));
        return 0;
    }
    case WM_USER:
        seen.push_back("base");
        return 1;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

LRESULT CALLBACK RefusingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) return -1;
    return RecordingProc(hwnd, msg, wParam, lParam);
}

WNDPROC basePrev;
LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_USER) {
        seen.push_back("subclass");
        return 10 + CallWindowProcW(basePrev, hwnd, msg, wParam, lParam);
    }
    return CallWindowProcW(basePrev, hwnd, msg, wParam, lParam);
}

ATOM Register(const wchar_t* name, WNDPROC proc = RecordingProc) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    return RegisterClassW(&wc);
}

HWND Make(const wchar_t* cls, const wchar_t* title, DWORD style, int x, int y, int w, int h, HWND parent = nullptr) {
    return CreateWindowExW(0, cls, title, style, x, y, w, h, parent, nullptr, nullptr, nullptr);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        CeSeamReset();
        seen.clear();
    }
    TempDevice device_;
};

TEST_F(WindowTest, ClassRegistrationErrors) {
    SetLastError(0xdeadbeef);
    ATOM atom = Register(L"Ombrix.dll");
    EXPECT_NE(atom, 0);
    EXPECT_EQ(GetLastError(), 0xdeadbeefu);

    struct Case {
        const char* what;
        const wchar_t* name;
        DWORD error;
    };
    const Case cases[] = {
        {"same name", L"Ombrix.dll", ERROR_CLASS_ALREADY_EXISTS},
        {"other letter case", L"OMBRIX.DLL", ERROR_CLASS_ALREADY_EXISTS},
        {"no name", nullptr, ERROR_INVALID_PARAMETER},
        {"empty name", L"", ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SetLastError(0xdeadbeef);
        EXPECT_EQ(Register(c.name), 0) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    SetLastError(0xdeadbeef);
    EXPECT_EQ(RegisterClassW(nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    EXPECT_TRUE(UnregisterClassW(L"ombrix.DLL", nullptr));
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(UnregisterClassW(L"Ombrix.dll", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
    EXPECT_NE(Register(L"Ombrix.dll"), 0);
}

TEST_F(WindowTest, SeamsFailRegistrationAndCreation) {
    CeSeamFail("RegisterClassW", ERROR_NOT_ENOUGH_MEMORY, 0, 1);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(Register(L"Seamed"), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    ASSERT_NE(Register(L"Seamed"), 0);

    CeSeamFail("CreateWindowExW", ERROR_OUTOFMEMORY, 0, 1);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(Make(L"Seamed", L"w", 0, 0, 0, 1, 1), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OUTOFMEMORY));
    EXPECT_EQ(seen, std::vector<std::string>{});  // no WM_CREATE for a window that was never made
    HWND hwnd = Make(L"Seamed", L"w", 0, 0, 0, 1, 1);
    EXPECT_NE(hwnd, nullptr);
    DestroyWindow(hwnd);
}

TEST_F(WindowTest, CreationErrors) {
    ASSERT_NE(Register(L"Known"), 0);
    HWND gone = Make(L"Known", L"gone", 0, 0, 0, 1, 1);
    ASSERT_TRUE(DestroyWindow(gone));
    struct Case {
        const char* what;
        const wchar_t* cls;
        DWORD style;
        HWND parent;
        DWORD error;
    };
    const Case cases[] = {
        {"unknown class", L"Unknown", 0, nullptr, ERROR_CANNOT_FIND_WND_CLASS},
        {"child without parent", L"Known", WS_CHILD | WS_VISIBLE, nullptr, ERROR_TLW_WITH_WSCHILD},
        {"destroyed parent", L"Known", WS_CHILD, gone, ERROR_INVALID_WINDOW_HANDLE},
    };
    for (const auto& c : cases) {
        SetLastError(0xdeadbeef);
        EXPECT_EQ(CreateWindowExW(0, c.cls, L"x", c.style, 0, 0, 1, 1, c.parent, nullptr, nullptr, nullptr), nullptr)
            << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }

    ASSERT_NE(Register(L"Refusing", RefusingProc), 0);
    seen.clear();
    EXPECT_EQ(Make(L"Refusing", L"r", 0, 0, 0, 1, 1), nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"destroy r (alive)"}));
    EXPECT_EQ(FindWindowW(L"Refusing", nullptr), nullptr);
}

// The popup window's shape: a visible child of the browser window placed
// with the browser rectangle's values.
TEST_F(WindowTest, ChildOfBrowserWindowGetsCreateDataAndScreenRect) {
    ATOM browserAtom = Register(L"IExplore");
    ASSERT_NE(browserAtom, 0);
    ASSERT_NE(Register(L"Ombrix.dll"), 0);
    HWND browser = Make(L"IExplore", L"Browser", WS_VISIBLE, 0, 26, 240, 268);
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(FindWindowW(L"IExplore", nullptr), browser);
    EXPECT_EQ(FindWindowW(MAKEINTATOM(browserAtom), nullptr), browser);
    RECT rect;
    ASSERT_TRUE(GetWindowRect(browser, &rect));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 26);
    EXPECT_EQ(rect.right, 240);
    EXPECT_EQ(rect.bottom, 294);

    int marker = 42;
    HWND popup = CreateWindowExW(0, L"Ombrix.dll", L"Ombrix.dll", WS_CHILD | WS_VISIBLE, rect.left, rect.top, rect.right,
                                 rect.bottom, browser, nullptr, nullptr, &marker);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(lastCreate.lpCreateParams, &marker);
    EXPECT_EQ(lastCreate.hwndParent, browser);
    EXPECT_EQ(lastCreate.x, 0);
    EXPECT_EQ(lastCreate.y, 26);
    EXPECT_EQ(lastCreate.cx, 240);
    EXPECT_EQ(lastCreate.cy, 294);
    EXPECT_EQ(static_cast<DWORD>(lastCreate.style), static_cast<DWORD>(WS_CHILD | WS_VISIBLE));
    EXPECT_EQ(lastCreateTitle, L"Ombrix.dll");
    EXPECT_EQ(GetParent(popup), browser);
    EXPECT_EQ(GetParent(browser), nullptr);
    ASSERT_TRUE(GetWindowRect(popup, &rect));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 52);  // relative to the parent
    EXPECT_EQ(rect.right, 240);
    EXPECT_EQ(rect.bottom, 346);
    ASSERT_TRUE(GetClientRect(popup, &rect));
    EXPECT_EQ(rect.right, 240);
    EXPECT_EQ(rect.bottom, 294);
    // Child windows are not top-level: FindWindowW does not see them.
    EXPECT_EQ(FindWindowW(L"Ombrix.dll", nullptr), nullptr);

    EXPECT_TRUE(IsWindowVisible(popup));
    EXPECT_TRUE(ShowWindow(popup, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(popup));
    EXPECT_FALSE(ShowWindow(popup, SW_SHOWNORMAL));
    EXPECT_TRUE(IsWindowVisible(popup));
    ASSERT_TRUE(MoveWindow(popup, 1, 2, 3, 4, FALSE));
    ASSERT_TRUE(GetWindowRect(popup, &rect));
    EXPECT_EQ(rect.left, 1);
    EXPECT_EQ(rect.top, 28);
    EXPECT_EQ(rect.right, 4);
    EXPECT_EQ(rect.bottom, 32);

    seen.clear();
    ASSERT_TRUE(DestroyWindow(browser));
    EXPECT_EQ(seen, (std::vector<std::string>{"destroy Browser (alive)", "destroy Ombrix.dll (alive)"}));
    EXPECT_FALSE(IsWindow(popup));
    EXPECT_FALSE(IsWindow(browser));
    EXPECT_EQ(FindWindowW(L"IExplore", nullptr), nullptr);
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(GetWindowRect(popup, &rect));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(DestroyWindow(popup));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowTest, SubclassingThroughWndProcSlot) {
    ASSERT_NE(Register(L"Base"), 0);
    HWND hwnd = Make(L"Base", L"b", 0, 0, 0, 1, 1);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(GetWindowLongW(hwnd, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(RecordingProc));
    basePrev = reinterpret_cast<WNDPROC>(SetWindowLongW(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
    EXPECT_EQ(basePrev, RecordingProc);
    seen.clear();
    EXPECT_EQ(SendMessageW(hwnd, WM_USER, 0, 0), 11);
    EXPECT_EQ(seen, (std::vector<std::string>{"subclass", "base"}));
    // Setting the same procedure again (as the popup does) returns it.
    EXPECT_EQ(SetWindowLongW(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)),
              reinterpret_cast<LONG_PTR>(SubclassProc));
    SetLastError(0xdeadbeef);
    EXPECT_EQ(SetWindowLongW(hwnd, GWL_WNDPROC, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    int data = 0;
    EXPECT_EQ(SetWindowLongW(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(&data)), 0);
    EXPECT_EQ(GetWindowLongW(hwnd, GWL_USERDATA), reinterpret_cast<LONG_PTR>(&data));
    SetLastError(0xdeadbeef);
    EXPECT_EQ(GetWindowLongW(hwnd, 12345), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    DestroyWindow(hwnd);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(SetWindowLongW(hwnd, GWL_USERDATA, 1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowTest, FindWindowMatchesClassAndTitleIgnoringCase) {
    ASSERT_NE(Register(L"TCPMP_Win"), 0);
    HWND older = Make(L"TCPMP_Win", L"Other", 0, 0, 0, 1, 1);
    HWND player = Make(L"TCPMP_Win", L"TCPMP", 0, 0, 0, 1, 1);
    struct Case {
        const wchar_t* cls;
        const wchar_t* title;
        HWND expected;
    };
    const Case cases[] = {
        {L"TCPMP_Win", L"TCPMP", player}, {L"tcpmp_win", L"tcpmp", player}, {L"TCPMP_Win", L"Other", older},
        {nullptr, L"Other", older},       {L"TCPMP_Win", nullptr, player},  {L"TCPMP_Win", L"TCPMP2", nullptr},
        {L"NoSuchClass", nullptr, nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(FindWindowW(c.cls, c.title), c.expected);
    // WM_CLOSE through the default procedure destroys the window.
    EXPECT_EQ(SendMessageW(player, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(IsWindow(player));
    EXPECT_EQ(FindWindowW(L"TCPMP_Win", L"TCPMP"), nullptr);
    EXPECT_EQ(FindWindowW(L"TCPMP_Win", nullptr), older);
    DestroyWindow(older);
}

}  // namespace
