// A host library that is loaded at the first call of one of its functions
// instead of at program start. Each library a program links costs its start
// files to open, pages to map and relocations to make, whether or not the
// run calls it; a --help or a player that plays a local file calls none of
// them. The stand-ins that use this are defined under the library's own
// names and are hidden, so every module keeps its own and the library's
// calls among its own functions still reach the library.
#pragma once

#include <dlfcn.h>

#include <cstdio>

namespace ce {

class LazyLibrary {
public:
    // `file` is the library's run-time name (its soname); when it cannot be
    // loaded this says why once, and every function is then missing.
    explicit LazyLibrary(const char* file) : handle_(dlopen(file, RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_)
            std::fprintf(stderr, "%s cannot be loaded: %s\n", file, dlerror());
    }
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // The library's function of that name, typed as the caller's stand-in
    // (`decltype(&::name)`), or null.
    template <typename Function>
    Function Find(const char* name) const {
        return handle_ ? reinterpret_cast<Function>(dlsym(handle_, name)) : nullptr;
    }

private:
    void* handle_;
};

}  // namespace ce
