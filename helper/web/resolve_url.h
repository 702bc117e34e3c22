// Following HTTP redirects hop by hop to the server and path that answer 200.
#pragma once
#include <ce/windef.h>

// Capacities of the working buffers, terminator included.
constexpr size_t ResolveServerCapacity = 256;
constexpr size_t ResolvePathCapacity = 1400;
// Requests made at most before giving up.
constexpr int ResolveMaxHops = 10;

// The hops together take at most PageFetchLimitMs; then comes the time-out box.
// 1 when a server answered 200: *finalServer and *finalPath then hold new
// heap texts the caller frees. 0 otherwise (reported), slots untouched.
int ResolveURL(const wchar_t* server, const wchar_t* path, DWORD accessType, const wchar_t* proxy,
               wchar_t** finalServer, wchar_t** finalPath);
