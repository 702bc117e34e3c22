// The Ombrix DLL as an in-process COM server: its module state and the lock
// count that tells the browser whether the DLL may be unloaded.
#pragma once
#include <ce/objbase.h>

// The DLL's module instance, stored when the DLL is loaded (null in a
// program that links the helper directly).
extern HINSTANCE moduleInstance;

// Raises the module's lock count: a live object, a LockServer lock, or the
// class factory referenced from outside.
void LockModule();
// Lowers it again.
void UnlockModule();
// The current lock count.
LONG ModuleLockCount();

extern "C" {
CE_EXPORT HRESULT WINAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
CE_EXPORT HRESULT WINAPI DllCanUnloadNow(void);
CE_EXPORT HRESULT WINAPI DllRegisterServer(void);
CE_EXPORT HRESULT WINAPI DllUnregisterServer(void);
}
