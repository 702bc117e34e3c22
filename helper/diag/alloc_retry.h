// The helper's one allocation function: retries, then ends the process.
#pragma once
#include <cstddef>
#include <memory>

// A new uninitialised block of `size` bytes from the process heap; never null.
void* AllocRetry(size_t size);
// Gives a block from AllocRetry back to the process heap (null is ignored).
void FreeBlock(void* block);

// Owning pointer to a heap block from AllocRetry.
struct HeapBlockDeleter {
    void operator()(void* block) const { FreeBlock(block); }
};
template <typename T>
using HeapPtr = std::unique_ptr<T, HeapBlockDeleter>;

// A block for `count` elements of T.
template <typename T>
HeapPtr<T> AllocArray(size_t count) {
    return HeapPtr<T>(static_cast<T*>(AllocRetry(count * sizeof(T))));
}
