// What the COM library's tests know of their test server.
#pragma once
#include <ce/objbase.h>

// {6B3C1D2E-0F4A-4B5C-8D6E-7F8091A2B3C4}
inline constexpr CLSID kTestServerClass = {0x6B3C1D2E, 0x0F4A, 0x4B5C, {0x8D, 0x6E, 0x7F, 0x80, 0x91, 0xA2, 0xB3, 0xC4}};
// Environment variable naming a file the server writes when it is unloaded.
inline constexpr const char* kDetachFileVariable = "COM_TEST_DETACH_FILE";
