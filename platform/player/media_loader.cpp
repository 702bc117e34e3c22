#include "media_loader.h"

#include <dlfcn.h>

#include <mutex>

namespace {

constexpr const char* kModuleName = "libce_player_media.so";

}  // namespace

// The module is where the build put it (a sanitizer's dlopen does not look
// through the program's run path), else found through the run path; it
// stays loaded for the life of the process.
media::Module* LoadMediaModule(std::string& why) {
    static std::once_flag once;
    static media::Module* module = nullptr;
    static std::string failure;
    std::call_once(once, [] {
        void* handle = dlopen(OMBRIX_MEDIA_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            handle = dlopen(kModuleName, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* text = dlerror();
            failure = std::string("cannot load the media module: ") + (text ? text : kModuleName);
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
