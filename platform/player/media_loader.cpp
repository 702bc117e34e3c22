#include "media_loader.h"

#include <ce_internal/install_layout.h>
#include <dlfcn.h>

#include <mutex>

namespace {

constexpr const char* kModuleName = "libce_player_media.so";

}  // namespace

// The module lies beside the platform's libraries, in a build tree, an
// install prefix and for a player copied onto a device alike. It is opened by
// its full path: a sanitizer's dlopen does not look through the program's run
// path. It stays loaded for the life of the process.
media::Module* LoadMediaModule(std::string& why) {
    static std::once_flag once;
    static media::Module* module = nullptr;
    static std::string failure;
    std::call_once(once, [] {
        std::string path = ce::PlatformLibraryFolder() + "/" + kModuleName;
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* text = dlerror();
            failure = std::string("cannot load the media module: ") + (text ? text : path);
            return;
        }
        auto entry = reinterpret_cast<media::Module* (*)()>(dlsym(handle, OMBRIX_MEDIA_MODULE_ENTRY));
        module = entry ? entry() : nullptr;
        if (!module)
            failure = std::string("the media module has no ") + OMBRIX_MEDIA_MODULE_ENTRY;
    });
    if (!module)
        why = failure;
    return module;
}
