// Handle values of one kind and what each stands for: the one numbering
// of the platform's handles (kernel objects, registry keys, WinInet's and
// the Connection Manager's handles; see docs/platform.md).
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace ce {

// Values start at First and step by 4, as the device's handles do, and are
// never reused, so a closed or stale handle never reaches a newer object;
// a First far from 0 keeps a stray small integer from being a handle. Each
// kind starts at its own First, so a handle of one kind is not one of
// another. All members may be called from any thread.
template <typename T, uintptr_t First>
class HandleTable {
public:
    static_assert(First != 0 && First % 4 == 0);

    // A new handle value for `value`.
    uintptr_t Add(T value) {
        std::lock_guard guard(lock_);
        const uintptr_t handle = next_;
        next_ += 4;
        entries_.emplace(handle, std::move(value));
        return handle;
    }

    // What `handle` stands for, or nothing when it is not open.
    std::optional<T> Find(uintptr_t handle) const {
        std::lock_guard guard(lock_);
        const auto it = entries_.find(handle);
        if (it == entries_.end()) return std::nullopt;
        return it->second;
    }

    // Removes `handle` when it is open and `accept` (if given) takes what it
    // stands for, and gives that back; nothing otherwise. The caller lets it
    // go outside the table's lock.
    template <typename Accept = std::nullptr_t>
    std::optional<T> Take(uintptr_t handle, Accept accept = nullptr) {
        std::lock_guard guard(lock_);
        const auto it = entries_.find(handle);
        if (it == entries_.end()) return std::nullopt;
        if constexpr (!std::is_same_v<Accept, std::nullptr_t>) {
            if (!accept(it->second)) return std::nullopt;
        }
        std::optional<T> taken(std::move(it->second));
        entries_.erase(it);
        return taken;
    }

    // For kinds whose handles are opened under one another: removes
    // `handle` and every handle opened under it (`parentOf` answers the
    // handle an entry was opened under), in one step, and gives them back
    // children first, siblings in the order they were opened; empty when
    // `handle` is not open.
    template <typename ParentOf>
    std::vector<T> TakeTree(uintptr_t handle, ParentOf parentOf) {
        std::vector<T> taken;
        std::lock_guard guard(lock_);
        if (!entries_.count(handle)) return taken;
        std::vector<uintptr_t> order;
        CollectTree(handle, parentOf, order);
        for (const uintptr_t value : order) {
            const auto it = entries_.find(value);
            taken.push_back(std::move(it->second));
            entries_.erase(it);
        }
        return taken;
    }

private:
    // Appends `handle`'s descendants and then `handle` to `order` (lock held).
    template <typename ParentOf>
    void CollectTree(uintptr_t handle, ParentOf& parentOf, std::vector<uintptr_t>& order) const {
        for (const auto& [value, entry] : entries_) {
            if (value != handle && parentOf(entry) == handle) CollectTree(value, parentOf, order);
        }
        order.push_back(handle);
    }

    mutable std::mutex lock_;
    // Ordered by value, which is the order the handles were opened in.
    std::map<uintptr_t, T> entries_;
    uintptr_t next_ = First;
};

}  // namespace ce
