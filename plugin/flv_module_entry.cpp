// The module's entry routine. The plug-in keeps no per-thread state, so the
// loader is told not to call it for every thread the player starts.
#include <ce/windows.h>

extern "C" CE_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(static_cast<HMODULE>(instance));
    return TRUE;
}
