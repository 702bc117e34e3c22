// iexplore's desktop form: the window module runs the toolkit on this
// (the main) thread, while the browser's own thread runs the core: the main
// window "IExplore", the browser object and its helpers. Each navigation
// the engine is about to make crosses to the browser's thread, goes through
// the helpers, and its answer crosses back; helpers' boxes and menus cross
// to the toolkit's thread, which never runs helper code and so is never
// blocked by a helper waiting for its worker.
#include "window_form.h"

#include "browser_core.h"
#include "browser_window.h"
#include "terminal_view.h"

#include <ce_internal/install_layout.h>
#include <ce_internal/text.h>

#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

namespace {

constexpr int kHelperWaitSeconds = 60;

// The window module comes with the program: beside it in the build tree,
// in the library folder once installed.
std::string ModulePath() { return ce::CompanionFolder() + "/" + kWindowModuleName; }

// The browser's side of the window: carries the window's requests to the
// core and reports what happens as the terminal form does.
class WindowForm final : public WindowHost {
public:
    // Set once the module has opened the window, before the toolkit runs.
    void SetWindow(BrowserWindow* window) { window_ = window; }

    void NavigationRequested(uint64_t id, const std::string& address) override {
        std::lock_guard<std::mutex> hold(lock_);
        if (!core_) {
            early_.emplace_back(id, address);
            return;
        }
        Approve(id, address);
    }
    void PageLoaded(const std::string& address, int status) override {
        view.Say("loaded " + address + " (" + std::to_string(status) + ")\n");
    }
    void DownloadStarted(const std::string& address, const std::string& devicePath) override {
        view.Say("downloading " + address + " into " + devicePath + "\n");
    }
    void Downloaded(const std::string& address, const std::string& devicePath, uint64_t bytes) override {
        view.Saved(address, devicePath, bytes);
    }
    void LoadFailed(const std::string& address, const std::string& reason) override {
        view.Failed(address, reason);
    }
    void WindowPlaced(int x, int y, int width, int height) override {
        std::lock_guard<std::mutex> hold(lock_);
        place_ = {x, y, width, height};
        if (core_) core_->PostPlace(x, y, width, height);
    }
    void WindowClosed() override {
        std::lock_guard<std::mutex> hold(lock_);
        closed_ = true;
        if (core_) core_->PostQuit();
    }

    // The browser's thread: opens the core, opens `addresses` in the window,
    // runs until the window closes, then waits for the helpers and lets the
    // window's toolkit end.
    void RunBrowserThread(const std::vector<std::string>& addresses) {
        BrowserCore core(view);
        BrowserWindow* window = window_;
        core.NavigateElsewhere([window](std::wstring address) { window->Load(ce::ToUtf8(address)); });
        if (core.Open()) {
            Ready(&core);
            for (const std::string& address : addresses) window_->Load(address);
            core.Run();
            core.Close(kHelperWaitSeconds);
        }
        {
            std::lock_guard<std::mutex> hold(lock_);
            core_ = nullptr;
        }
        window_->Finish();
    }

    TerminalView view{false};

private:
    void Approve(uint64_t id, const std::string& address) {
        BrowserWindow* window = window_;
        core_->PostApproval(address, [window, id](bool go) { window->Decide(id, go); });
    }

    // Navigations asked for before the core was open go out now.
    void Ready(BrowserCore* core) {
        std::lock_guard<std::mutex> hold(lock_);
        core_ = core;
        for (auto& [id, address] : early_) Approve(id, address);
        early_.clear();
        if (place_.width > 0) core_->PostPlace(place_.x, place_.y, place_.width, place_.height);
        if (closed_) core_->PostQuit();
    }

    struct Place {
        int x = 0, y = 0, width = 0, height = 0;
    };

    BrowserWindow* window_ = nullptr;
    std::mutex lock_;
    Place place_;
    BrowserCore* core_ = nullptr;
    bool closed_ = false;
    std::vector<std::pair<uint64_t, std::string>> early_;
};

}  // namespace

int RunWindowForm(const std::vector<std::string>& addresses) {
    std::string path = ModulePath();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "iexplore: cannot load the window module: %s\n", dlerror());
        return -1;
    }
    auto open = reinterpret_cast<OpenWindowFunction>(dlsym(module, kOpenWindowSymbol));
    WindowForm form;
    BrowserWindow* window = open ? open(&form) : nullptr;
    if (!window) return -1;
    form.SetWindow(window);
    std::thread browserThread([&form, &addresses] { form.RunBrowserThread(addresses); });
    window->Run();
    browserThread.join();
    // The module stays loaded: the toolkit and the engine cannot be unloaded.
    return 0;
}
