// The platform's one rule for process-wide state at exit (docs/platform.md,
// "Lifetime at exit"): a table that any thread may reach is made on its
// first use and never destroyed. Threads the platform cannot join (a
// detached worker, a status callback, a reader of the terminal) may still
// run while the process exits and static destructors run; a table that is
// never destroyed cannot vanish under them. Its memory stays reachable
// from here, so leak checkers do not report it.
#pragma once

namespace ce {

// The one object of type T for the whole process, default-constructed on
// the first call (thread-safe) and never destroyed. `Tag` tells apart two
// objects of the same type: ProcessWide<struct MenuLock, std::mutex>().
template <typename Tag, typename T = Tag>
T& ProcessWide() {
    static T* const object = new T;
    return *object;
}

}  // namespace ce
