// Loads format plug-ins: device modules that export DLLRegister and
// DLLUnRegister, loaded through the device's loader so that their entry
// routines run. Each is registered with this host's interface version and
// stays loaded until Plugin_UnloadAll.
#include <ce/player/common.h>
#include <ce/winbase.h>
#include <ce_internal/process_wide.h>
#include <ce_internal/text.h>

#include <dirent.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

typedef int (*RegisterFn)(int version);
typedef int (*UnRegisterFn)(void);

struct Loaded {
    HMODULE module;
    UnRegisterFn unregister;
};

// The registered plug-ins, in load order, and the lock they are used under.
struct LoadedPlugins {
    std::mutex lock;
    std::vector<Loaded> plugins;
};

LoadedPlugins& Plugins() { return ce::ProcessWide<LoadedPlugins>(); }

}  // namespace

extern "C" {

// Loads one module and registers it; a module that refuses is unloaded again.
int Plugin_Load(const char* hostPath) {
    HMODULE module = LoadLibraryW(ce::FromUtf8(hostPath).c_str());
    if (!module)
        return ERR_FILE_NOT_FOUND;
    auto reg = reinterpret_cast<RegisterFn>(reinterpret_cast<void (*)()>(GetProcAddress(module, "DLLRegister")));
    auto unreg = reinterpret_cast<UnRegisterFn>(reinterpret_cast<void (*)()>(GetProcAddress(module, "DLLUnRegister")));
    if (!reg || !unreg) {
        FreeLibrary(module);
        return ERR_NOT_SUPPORTED;
    }
    int result = reg(CONTEXT_VERSION);
    if (result != ERR_NONE) {
        FreeLibrary(module);
        return result;
    }
    LoadedPlugins& loaded = Plugins();
    std::lock_guard guard(loaded.lock);
    loaded.plugins.push_back({module, unreg});
    return ERR_NONE;
}

// Loads every "*.plg" of a folder in name order; answers how many registered.
int Plugin_LoadFolder(const char* hostDir) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(hostDir)) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".plg") == 0)
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    int count = 0;
    for (const std::string& name : names)
        if (Plugin_Load((std::string(hostDir) + "/" + name).c_str()) == ERR_NONE)
            ++count;
    return count;
}

void Plugin_UnloadAll(void) {
    std::vector<Loaded> loaded;
    {
        LoadedPlugins& all = Plugins();
        std::lock_guard guard(all.lock);
        loaded.swap(all.plugins);
    }
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) {
        it->unregister();
        FreeLibrary(it->module);
    }
}

}  // extern "C"
