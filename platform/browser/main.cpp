// iexplore: the device's browser as far as its helper objects see it.
#include "helper_objects.h"
#include "web_browser.h"

#include <ce/objbase.h>
#include <ce/windows.h>
#include <ce_internal/seam_hooks.h>
#include <ce_internal/text.h>
#include <ce_internal/threads.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

namespace {

constexpr UINT kNavigateMessage = WM_APP + 1;   // lParam: a heap std::wstring address
constexpr UINT kInputDoneMessage = WM_APP + 2;
constexpr int kHelperWaitSeconds = 60;

constexpr const char* kHelp =
    "usage: iexplore [ADDRESS...]\n"
    "       iexplore --help\n"
    "\n"
    "The device's browser, as its helper objects see it. It opens its main\n"
    "window (class \"IExplore\", 240x320), creates every class listed under\n"
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\\n"
    "Browser Helper Objects and hands each the browser as its site.\n"
    "\n"
    "It navigates to each ADDRESS in turn; without any it reads addresses from\n"
    "standard input, one a line, until its end. Each navigation first raises\n"
    "BeforeNavigate2 through every helper, then prints one line:\n"
    "  cancelled ADDRESS      a helper cancelled it\n"
    "  navigate ADDRESS       it goes ahead, followed by its outcome:\n"
    "  loaded ADDRESS (STATUS, N bytes)          an HTML page\n"
    "  downloaded DEVICE-PATH (N bytes)          anything else, saved into \\My Documents\n"
    "  failed ADDRESS: REASON                    no answer, or an error status for a download\n"
    "A helper's Navigate call is a navigation like any other; it runs once the\n"
    "current one has ended.\n"
    "\n"
    "Addresses are fetched over HTTP; host names listed in the device's host\n"
    "table \\Windows\\hosts go to the address given there (port 80 assumed).\n"
    "Before it exits the browser waits up to 60 seconds for the threads its\n"
    "helpers started, then releases the helpers.\n"
    "\n"
    "The device is the folder named by OMBRIX_DEVICE.\n";

WebBrowser* browser = nullptr;

// Hands an address to the browser's thread through its message queue.
void PostNavigate(HWND window, std::wstring address) {
    auto* text = new std::wstring(std::move(address));
    if (!PostMessageW(window, kNavigateMessage, 0, reinterpret_cast<LPARAM>(text))) delete text;
}

LRESULT CALLBACK BrowserWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kNavigateMessage: {
        std::unique_ptr<std::wstring> address(reinterpret_cast<std::wstring*>(lParam));
        browser->NavigateAll(*address);
        return 0;
    }
    case kInputDoneMessage:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Reads addresses from standard input and posts them, then the end of input.
void ReadAddresses(HWND window) {
    bool prompt = isatty(STDIN_FILENO);
    std::string line;
    for (;;) {
        if (prompt) {
            std::fputs("iexplore> ", stdout);
            std::fflush(stdout);
        }
        if (!std::getline(std::cin, line)) break;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        PostNavigate(window, ce::FromUtf8(line));
    }
    PostMessageW(window, kInputDoneMessage, 0, 0);
}

// Dispatches the messages that are waiting.
void PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Waits, still serving the window, until the helpers' threads have ended.
void WaitForHelperThreads() {
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(CeSeamScaleWait(kHelperWaitSeconds * 1000));
    while (!ce::WaitForLiveThreads(50)) {
        PumpMessages();
        if (std::chrono::steady_clock::now() >= deadline) {
            std::fprintf(stderr, "iexplore: helper threads still running after %d seconds; closing anyway\n",
                         kHelperWaitSeconds);
            return;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            return 0;
        }
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    WNDCLASSW wc{};
    wc.lpfnWndProc = BrowserWindowProc;
    wc.lpszClassName = L"IExplore";
    if (!RegisterClassW(&wc)) {
        std::fprintf(stderr, "iexplore: cannot register the window class (error %u)\n", GetLastError());
        return 1;
    }
    HWND window = CreateWindowExW(0, L"IExplore", L"Browser", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 240, 320, nullptr,
                                  nullptr, nullptr, nullptr);
    if (!window) {
        std::fprintf(stderr, "iexplore: cannot open the main window (error %u)\n", GetLastError());
        return 1;
    }

    browser = new WebBrowser([window](std::wstring address) { PostNavigate(window, std::move(address)); });
    std::vector<IObjectWithSite*> helpers = LoadHelperObjects(static_cast<IWebBrowser2*>(browser));

    std::thread reader;
    if (argc > 1) {
        for (int i = 1; i < argc; ++i) PostNavigate(window, ce::FromUtf8(argv[i]));
        PostMessageW(window, kInputDoneMessage, 0, 0);
    } else {
        reader = std::thread(ReadAddresses, window);
    }

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (reader.joinable()) reader.join();
    PumpMessages();  // navigations a helper posted late

    WaitForHelperThreads();
    browser->DisconnectSinks();
    // The window goes first: helpers may have hung windows of their own
    // from it, whose procedures live in the helpers' modules.
    DestroyWindow(window);
    ReleaseHelperObjects(helpers);
    browser->Release();
    CoUninitialize();
    return 0;
}
