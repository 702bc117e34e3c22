// A second process for the window tests: it owns a window with a message
// loop, or shows boxes and menus through the UI back end.
//   window_peer window CLASS TITLE MARKER   window until WM_CLOSE; MARKER is
//                                           written when WM_CLOSE is handled
//   window_peer box CAPTION TEXT            one message box; exit code = answer
//   window_peer boxes COUNT TAG             COUNT boxes with long texts
//   window_peer menu                        a two-item menu; prints the answer
//   window_peer publish CLASS               a window; exit code 0 when FindWindowW finds it
//   window_peer find CLASS SECONDS          exit code 0 once FindWindowW finds a window of CLASS
//   window_peer prompt                      a prompt "peer> " that waits while another thread
//                                           asks "question? ", then shows a status line, a
//                                           line "said" and clears the status; prints "read LINE"
#include <ce/windows.h>
#include <ce_internal/console.h>
#include <ce_internal/text.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::string marker;

LRESULT CALLBACK PeerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CLOSE: {
        // Late on purpose: the sender must still be waiting when the file appears.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (FILE* f = std::fopen(marker.c_str(), "w")) {
            std::fputs("closed\n", f);
            std::fclose(f);
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    case WM_DESTROY:
        PostQuitMessage(3);
        return 0;
    case WM_USER + 1:
        return static_cast<LRESULT>(wParam) + lParam;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

int RunWindow(const char* className, const char* title) {
    alarm(60);  // never outlive a broken test
    std::wstring cls = ce::FromUtf8(className), caption = ce::FromUtf8(title);
    WNDCLASSW wc{};
    wc.lpfnWndProc = PeerProc;
    wc.lpszClassName = cls.c_str();
    if (!RegisterClassW(&wc)) return 10;
    HWND hwnd = CreateWindowExW(0, cls.c_str(), caption.c_str(), WS_VISIBLE, 5, 6, 100, 200, nullptr, nullptr,
                                nullptr, nullptr);
    if (!hwnd) return 11;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

int RunMenu() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"PeerMenuOwner";
    RegisterClassW(&wc);
    HWND owner = CreateWindowExW(0, L"PeerMenuOwner", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 9001, L"Play video");
    AppendMenuW(menu, MF_STRING | MF_GRAYED, 9002, L"Save video");
    int answer = TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD, 20, 60, 0, owner, nullptr);
    DestroyMenu(menu);
    std::printf("answer %d\n", answer);
    return 0;
}

int RunPublish(const char* className) {
    std::wstring cls = ce::FromUtf8(className);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = cls.c_str();
    if (!RegisterClassW(&wc)) return 10;
    HWND hwnd = CreateWindowExW(0, cls.c_str(), L"", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    if (!hwnd) return 11;
    return FindWindowW(cls.c_str(), nullptr) == hwnd ? 0 : 1;
}

int RunFind(const char* className, int seconds) {
    std::wstring cls = ce::FromUtf8(className);
    for (int i = 0; i < seconds * 100; ++i) {
        if (FindWindowW(cls.c_str(), nullptr)) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 1;
}

// The browser's way with the terminal: its prompt waits while a helper's
// thread asks a box's question and, once answered, the status line and the
// helper's report come and go.
int RunPrompt() {
    if (!ce::console::Attach()) return 3;
    std::thread helper([] {
        std::string answer;
        ce::console::Ask("question? ", answer);
        ce::console::Status("working");
        ce::console::Print("said\n");
        ce::console::Status("");
    });
    std::string line;
    bool read = ce::console::ReadLine("peer> ", line);
    helper.join();
    std::printf("read %s\n", read ? line.c_str() : "nothing");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "window" && argc == 5) {
        marker = argv[4];
        return RunWindow(argv[2], argv[3]);
    }
    if (mode == "box" && argc == 4)
        return MessageBoxW(nullptr, ce::FromUtf8(argv[3]).c_str(), ce::FromUtf8(argv[2]).c_str(), MB_OK);
    if (mode == "boxes" && argc == 4) {
        std::wstring text = ce::FromUtf8(argv[3]) + L" " + std::wstring(3000, L'x');
        for (int i = std::atoi(argv[2]); i > 0; --i) MessageBoxW(nullptr, text.c_str(), L"Load", MB_OK);
        return 0;
    }
    if (mode == "menu") return RunMenu();
    if (mode == "publish" && argc == 3) return RunPublish(argv[2]);
    if (mode == "find" && argc == 4) return RunFind(argv[2], std::atoi(argv[3]));
    if (mode == "prompt") return RunPrompt();
    std::fprintf(stderr, "usage: window_peer window CLASS TITLE MARKER | box CAPTION TEXT | boxes N TAG | menu | "
                         "publish CLASS | find CLASS SECONDS | prompt\n");
    return 2;
}
