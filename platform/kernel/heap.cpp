// The process heap and local memory. Each block carries its requested size
// in a header so that HeapSize and HeapReAlloc know it.
#include <ce/winbase.h>
#include <ce_internal/seam_hooks.h>

#include <cstdlib>
#include <cstring>

namespace {

// The header keeps the payload aligned for any type.
struct alignas(16) BlockHeader {
    // The size the caller asked for, without the header.
    size_t size;
    size_t magic;
};
constexpr size_t kMagic = 0x4F4D4248454150ULL;
// The one heap of the process; its handle value is only compared.
char processHeapTag;

// The tag's address serves as the handle, as no other object in the process can share it.
HANDLE ProcessHeap() { return &processHeapTag; }

// Steps back one header from the payload, so block must be a pointer that Allocate returned.
BlockHeader* HeaderOf(LPCVOID block) {
    return const_cast<BlockHeader*>(static_cast<const BlockHeader*>(block) - 1);
}

// Whether `block` is a live block of our heap (a cheap guard against mixing heaps).
bool IsOurBlock(LPCVOID block) { return block && HeaderOf(block)->magic == kMagic; }

void* Allocate(size_t size, bool zero) {
    // Keeps header plus size from wrapping to a small number, which would yield a block far
    // shorter than asked for.
    if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
    auto* header = static_cast<BlockHeader*>(zero ? std::calloc(1, sizeof(BlockHeader) + size)
                                                  : std::malloc(sizeof(BlockHeader) + size));
    if (!header) return nullptr;
    header->size = size;
    header->magic = kMagic;
    // The caller sees only the payload behind the header. A request for 0 bytes therefore still
    // gets a non-null block.
    return header + 1;
}

void Release(void* block) {
    BlockHeader* header = HeaderOf(block);
    header->magic = 0;
    std::free(header);
}

}  // namespace

extern "C" {

HANDLE WINAPI GetProcessHeap(void) { return ProcessHeap(); }

LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
    DWORD error = 0;
    if (CeSeamShouldFail("HeapAlloc", &error)) {
        SetLastError(error);
        return nullptr;
    }
    if (hHeap != ProcessHeap()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* block = Allocate(dwBytes, dwFlags & HEAP_ZERO_MEMORY);
    if (!block) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

LPVOID WINAPI HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes) {
    if (hHeap != ProcessHeap() || !IsOurBlock(lpMem)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const size_t oldSize = HeaderOf(lpMem)->size;
    // Shrinking stays in place and only lowers the recorded size. The former size is forgotten:
    // 100 to 40 to 60 bytes moves the block on the second step.
    if (dwBytes <= oldSize) {
        HeaderOf(lpMem)->size = dwBytes;
        return lpMem;
    }
    // Growth always means a new block here, so a caller that forbids moving is refused.
    if (dwFlags & HEAP_REALLOC_IN_PLACE_ONLY) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* block = Allocate(dwBytes, false);
    // On failure the old block is untouched and still belongs to the caller.
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::memcpy(block, lpMem, oldSize);
    // Only the added tail is cleared: growing 100 to 150 zeroes 50 bytes from offset 100.
    if (dwFlags & HEAP_ZERO_MEMORY) std::memset(static_cast<char*>(block) + oldSize, 0, dwBytes - oldSize);
    Release(lpMem);
    return block;
}

BOOL WINAPI HeapFree(HANDLE hHeap, DWORD, LPVOID lpMem) {
    if (hHeap != ProcessHeap()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!lpMem) return TRUE;
    if (!IsOurBlock(lpMem)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Release(lpMem);
    return TRUE;
}

SIZE_T WINAPI HeapSize(HANDLE hHeap, DWORD, LPCVOID lpMem) {
    if (hHeap != ProcessHeap() || !IsOurBlock(lpMem)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        // 0 is a valid size, so failure needs a value of its own.
        return static_cast<SIZE_T>(-1);
    }
    return HeaderOf(lpMem)->size;
}

HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) {
    // The returned HLOCAL is the memory's address itself, so a movable block cannot be offered.
    if (uFlags & LMEM_MOVEABLE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    void* block = Allocate(uBytes, uFlags & LMEM_ZEROINIT);
    if (!block) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

// Returns null on success and the handle itself on failure, the reverse of HeapFree's sense.
HLOCAL WINAPI LocalFree(HLOCAL hMem) {
    if (!hMem) return nullptr;
    if (!IsOurBlock(hMem)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return hMem;
    }
    Release(hMem);
    return nullptr;
}

}  // extern "C"
