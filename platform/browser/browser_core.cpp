// The browser's core (see browser_core.h).
#include "browser_core.h"

#include "helper_objects.h"
#include "typed_address.h"
#include "web_browser.h"

#include <ce/objbase.h>
#include <ce/windows.h>
#include <ce_internal/device.h>
#include <ce_internal/process_events.h>
#include <ce_internal/seam_hooks.h>
#include <ce_internal/text.h>
#include <ce_internal/threads.h>
#include <ce_internal/ui_events.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>

namespace {

// Drives one browser window from its message queue. Open creates the window, the browser and the
// helper objects; the Post functions then turn requests into messages, handing heap objects over
// through lParam. Run takes commands out of the queue itself and leaves navigations, approvals,
// moves and quitting to the window procedure. That procedure and the platform callbacks reach the
// browser and the observer through file-level pointers, which Open sets before it registers the
// callbacks. Close pumps messages while helper threads finish, then takes everything apart.
constexpr UINT kCommandMessage = WM_APP + 1;  // lParam: a heap Command
constexpr UINT kNavigateMessage = WM_APP + 2;  // lParam: a heap std::wstring address
constexpr UINT kQuitMessage = WM_APP + 3;
constexpr UINT kApproveMessage = WM_APP + 4;  // lParam: a heap Approval
constexpr UINT kPlaceMessage = WM_APP + 5;    // wParam: x and y, lParam: width and height (Pack)

static_assert(sizeof(WPARAM) >= 8 && sizeof(LPARAM) >= 8, "two ints travel in one message parameter");

// The casts to uint32_t keep a negative low half from filling the high half with ones: Pack(-1, 2)
// is 0x00000002FFFFFFFF, from which Low gives -1 and High gives 2.
uint64_t Pack(int low, int high) {
    return static_cast<uint32_t>(low) | static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32;
}
int Low(uint64_t packed) {
    return static_cast<int32_t>(static_cast<uint32_t>(packed));
}
int High(uint64_t packed) {
    return static_cast<int32_t>(static_cast<uint32_t>(packed >> 32));
}

// The answer must be callable, as it is called without a test; a command's done may be empty.
struct Approval {
    std::string address;
    std::function<void(bool)> answer;
};

struct Command {
    std::string text;
    std::function<void()> done;
};

// The one core of this process, for the window procedure and the platform's
// callbacks, which carry no context.
BrowserCore* core = nullptr;
WebBrowser* browser = nullptr;
NavigationObserver* observer = nullptr;

void PostNavigate(HWND window, std::wstring address) {
    // The window procedure frees the text after handling the message; if posting fails, it is
    // freed here instead.
    auto* text = new std::wstring(std::move(address));
    if (!PostMessageW(window, kNavigateMessage, 0, reinterpret_cast<LPARAM>(text))) delete text;
}

// The stream a started player is to play: the first entry of the playlist
// it was given, else its command line itself.
std::string PlayedAddress(const std::wstring& commandLine) {
    std::wstring path = commandLine;
    // Strips one enclosing pair of quotes, which would otherwise be part of the file name.
    if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"') path = path.substr(1, path.size() - 2);
    std::ifstream playlist(ce::HostPath(path));
    std::string line;
    while (playlist && std::getline(playlist, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        // Blank lines and those starting with # are not entries.
        if (!line.empty() && line[0] != '#') return line;
    }
    // Reached when the file cannot be opened or holds no entry; the command line goes back with
    // its quotes.
    return ce::ToUtf8(commandLine);
}

void OnProgramStarted(DWORD pid, const std::wstring& image, const std::wstring& commandLine) {
    // Keeps what follows the last slash or backslash; without either, the whole image name.
    std::wstring name = image.substr(image.find_last_of(L"\\/") == std::wstring::npos ? 0
                                                                                      : image.find_last_of(L"\\/") + 1);
    observer->ProgramStarted(ce::ToUtf8(name), PlayedAddress(commandLine), pid);
}

void OnUiEvent(const ce::user::UiEvent& event) {
    if (event.kind == ce::user::UiEvent::Kind::Menu) observer->MenuAnswered(ce::ToUtf8(event.text));
    else observer->BoxShown(ce::ToUtf8(event.caption), ce::ToUtf8(event.text));
}

LRESULT CALLBACK BrowserWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kNavigateMessage: {
        // Takes over the heap text, so it is freed when this case returns.
        std::unique_ptr<std::wstring> address(reinterpret_cast<std::wstring*>(lParam));
        browser->NavigateAll(*address);
        return 0;
    }
    case kApproveMessage: {
        std::unique_ptr<Approval> approval(reinterpret_cast<Approval*>(lParam));
        // Runs the callback on the window's thread, before the approval is freed.
        approval->answer(browser->Approve(ce::FromUtf8(approval->address)));
        return 0;
    }
    case kPlaceMessage:
        SetWindowPos(window, nullptr, Low(wParam), High(wParam), Low(static_cast<uint64_t>(lParam)),
                     High(static_cast<uint64_t>(lParam)), SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        return 0;
    case kQuitMessage:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Dispatches the messages that are waiting.
void PumpMessages() {
    MSG msg;
    // The null window takes in messages for every window of this thread, not just the browser's.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace

BrowserCore::BrowserCore(NavigationObserver& navigationObserver) : observer_(navigationObserver) {}

BrowserCore::~BrowserCore() {
    if (core == this) core = nullptr;
}

bool BrowserCore::Open() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    WNDCLASSW wc{};
    wc.lpfnWndProc = BrowserWindowProc;
    wc.lpszClassName = L"IExplore";
    if (!RegisterClassW(&wc)) {
        std::fprintf(stderr, "iexplore: cannot register the window class (error %u)\n", GetLastError());
        return false;
    }
    window_ = CreateWindowExW(0, L"IExplore", L"Browser", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 240, 320, nullptr,
                              nullptr, nullptr, nullptr);
    if (!window_) {
        std::fprintf(stderr, "iexplore: cannot open the main window (error %u)\n", GetLastError());
        return false;
    }
    // These pointers must be set before the observers are registered, because the callbacks use
    // them without a null test.
    core = this;
    observer = &observer_;
    HWND window = window_;
    std::function<void(std::wstring)> navigate = navigateElsewhere_;
    // Without a handler of its own, a navigation is queued to this window, so it runs when the
    // message is dispatched and not inside the caller.
    if (!navigate) navigate = [window](std::wstring address) { PostNavigate(window, std::move(address)); };
    browser_ = new WebBrowser(observer_, std::move(navigate), &stop_, &requests_);
    browser = browser_;
    ce::user::SetUiObserver(OnUiEvent);
    ce::SetProcessObserver(OnProgramStarted);
    helpers_ = LoadHelperObjects(static_cast<IWebBrowser2*>(browser_));
    return true;
}

void BrowserCore::Post(std::string command, std::function<void()> done) {
    // Commands go through the thread's queue too, after the navigations
    // helpers queued before them; the window procedure never sees them.
    auto* message = new Command{std::move(command), std::move(done)};
    if (!PostMessageW(window_, kCommandMessage, 0, reinterpret_cast<LPARAM>(message))) {
        // The command is dropped, but done still runs, so a caller waiting for it is not left
        // hanging.
        if (message->done) message->done();
        delete message;
    }
}

void BrowserCore::PostApproval(std::string address, std::function<void(bool)> answer) {
    auto* approval = new Approval{std::move(address), std::move(answer)};
    if (!PostMessageW(window_, kApproveMessage, 0, reinterpret_cast<LPARAM>(approval))) {
        // An approval that cannot be queued counts as refused.
        approval->answer(false);
        delete approval;
    }
}

void BrowserCore::PostPlace(int x, int y, int width, int height) {
    PostMessageW(window_, kPlaceMessage, static_cast<WPARAM>(Pack(x, y)), static_cast<LPARAM>(Pack(width, height)));
}

void BrowserCore::PostQuit() {
    PostMessageW(window_, kQuitMessage, 0, 0);
}

// Must run on the thread that called Open, since a window's messages arrive only in the queue of
// the thread that created it.
void BrowserCore::Run() {
    MSG msg;
    // Ends on WM_QUIT, which gives 0, and also on an error, which gives -1.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == kCommandMessage && msg.hwnd == window_) {
            std::unique_ptr<Command> command(reinterpret_cast<Command*>(msg.lParam));
            Execute(command->text);
            if (command->done) command->done();
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    PumpMessages();  // navigations a helper posted late
}

void BrowserCore::StopFetch() {
    stop_ = true;
    requests_.StopAll();
}

void BrowserCore::Execute(const std::string& command) {
    // Lifts an earlier StopFetch, whose flag otherwise stays set; even a blank command does this.
    stop_ = false;
    requests_.Resume();
    std::string typed = command;
    while (!typed.empty() && (typed.back() == ' ' || typed.back() == '\t')) typed.pop_back();
    typed.erase(0, typed.find_first_not_of(" \t"));
    if (typed.empty()) return;
    if (typed == "back") return browser_->Back();
    if (typed == "reload") return browser_->Reload();
    // Digits alone are a link number, so they never reach the address test.
    if (typed.find_first_not_of("0123456789") == std::string::npos) {
        // Nine digits, at most 999999999, fit every unsigned long, so stoul cannot throw; longer
        // numbers are refused unconverted.
        if (typed.size() > 9) return observer_.Refused("no link " + typed + " on this page");
        return browser_->Follow(std::stoul(typed));
    }
    if (!LooksLikeAddress(typed)) return observer_.Refused("not an address: " + typed);
    browser_->NavigateAll(ce::FromUtf8(TypedAddress(typed)));
}

// Also false before Open and after Close, when there is no browser.
bool BrowserCore::LastFailed() const {
    return browser_ && browser_->LastFailed();
}

void BrowserCore::Close(int seconds) {
    if (!browser_) return;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(CeSeamScaleWait(seconds * 1000));
    // Waits in slices of 50 and pumps in between, since a helper thread that sends a message to a
    // window of this thread blocks until it is handled.
    while (!ce::WaitForLiveThreads(50)) {
        PumpMessages();
        if (std::chrono::steady_clock::now() >= deadline) {
            std::fprintf(stderr, "iexplore: helper threads still running after %d seconds; closing anyway\n",
                         seconds);
            break;
        }
    }
    // Both callbacks are removed before the teardown, so they report nothing from it.
    ce::SetProcessObserver(nullptr);
    ce::user::SetUiObserver(nullptr);
    browser_->DisconnectSinks();
    // The window goes first: helpers may have hung windows of their own
    // from it, whose procedures live in the helpers' modules.
    DestroyWindow(window_);
    // The helpers were given the browser in Open, so they are released while it still exists.
    ReleaseHelperObjects(helpers_);
    browser_->Release();
    // Makes a second Close return at once.
    browser_ = nullptr;
    browser = nullptr;
    // Pairs with CoInitializeEx in Open and comes after the releases, as COM must outlast the
    // objects.
    CoUninitialize();
}
