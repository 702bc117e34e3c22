// New heap texts from AllocRetry, the form in which texts cross function
// boundaries; the receiver frees them with FreeBlock.
#pragma once
#include <ce/windef.h>

#include <cstddef>

// The most bytes one wide character takes in the device's narrow code page;
// a narrow copy of n wide characters needs at most n times this.
inline constexpr size_t NarrowBytesPerWideChar = 4;

// A new narrow text holding the `length` bytes at `begin`.
char* CopyText(const char* begin, size_t length);

// A new wide text holding the `length` narrow bytes at `begin`, converted from
// the device's narrow code page.
WCHAR* WidenText(const char* begin, size_t length);

// A new narrow text holding the wide `text` converted to the device's narrow
// code page, sized to fit (an unconvertible text comes back empty).
char* NarrowText(LPCWSTR text);
