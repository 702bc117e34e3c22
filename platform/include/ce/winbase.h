// Core services of the device: heap, last error and error texts, threads,
// events and waits, time, files, processes and modules.
#pragma once
#include "windef.h"
#include "winerror.h"
#include "crt.h"
#include "tlhelp32.h"

// Heap.
#define HEAP_NO_SERIALIZE 0x00000001
#define HEAP_GENERATE_EXCEPTIONS 0x00000004
#define HEAP_ZERO_MEMORY 0x00000008
// Makes HeapReAlloc fail when the block cannot grow where it lies, so pointers into the block stay
// valid.
#define HEAP_REALLOC_IN_PLACE_ONLY 0x00000010
#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_ZEROINIT 0x0040
// Works out to 0x0040. Because the memory is fixed and not moveable, the HLOCAL that LocalAlloc
// returns can be used directly as the pointer.
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

// Error texts.
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
// Needed for system texts whose inserts the caller cannot supply: without it a %1 in the text
// would be filled from Arguments.
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF
#define LANG_ENGLISH 0x09
// MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US) gives (1 << 10) | 9 = 0x0409, which is 1033 in
// decimal.
#define SUBLANG_ENGLISH_US 0x01

// Waits, threads, processes.
#define INFINITE 0xFFFFFFFF
// After a wait for any one of several handles, the result minus this value is the index of the
// handle that ended the wait.
#define WAIT_OBJECT_0 0x00000000
// Also a base for an index. With at most 64 handles the results run from 0x80 to 0xBF, clear of
// the signalled range 0x00 to 0x3F and of WAIT_TIMEOUT.
#define WAIT_ABANDONED 0x00000080
#define WAIT_TIMEOUT 0x00000102
// Has the same bits as INFINITE, but this one is a wait's result and the other a timeout argument.
#define WAIT_FAILED 0xFFFFFFFF
// This is an ordinary number, 259, in the exit code's own range. A thread or process that ends
// with 259 looks as if it still runs, so wait on the handle to learn whether it has ended.
#define STILL_ACTIVE 0x00000103
#define MAXIMUM_WAIT_OBJECTS 64
#define CREATE_SUSPENDED 0x00000004
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000
#define SYNCHRONIZE 0x00100000
#define PROCESS_TERMINATE 0x0001
#define PROCESS_VM_READ 0x0010
#define PROCESS_QUERY_INFORMATION 0x0400
#define PROCESS_ALL_ACCESS 0x001F0FFF
#define THREAD_PRIORITY_NORMAL 0

// Files.
#define GENERIC_READ 0x80000000
#define GENERIC_WRITE 0x40000000
#define GENERIC_EXECUTE 0x20000000
#define GENERIC_ALL 0x10000000
#define FILE_APPEND_DATA 0x00000004
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#define FILE_FLAG_WRITE_THROUGH 0x80000000
#define FILE_FLAG_RANDOM_ACCESS 0x10000000
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000
// All bits are set, so compare with this value before testing a flag: 0xFFFFFFFF &
// FILE_ATTRIBUTE_DIRECTORY is nonzero, and a missing file would pass for a directory.
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
// Can also be the true low half of a large file's size. Only GetLastError tells the two apart when
// the high half is asked for.
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

// Text.
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_NO_BEST_FIT_CHARS 0x00000400

// Locale formatting.
#define LOCALE_NOUSEROVERRIDE 0x80000000
#define DATE_SHORTDATE 0x00000001
#define DATE_LONGDATE 0x00000002

// Modules.
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

extern "C" {

typedef DWORD(WINAPI* PTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;
// The empty parameter list is a placeholder. Cast the result of GetProcAddress to the function's
// real type before calling it.
typedef int(WINAPI* FARPROC)();

typedef struct _STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
} STARTUPINFOW, *LPSTARTUPINFOW;

// On success the caller owns both handles and closes each with CloseHandle; closing them does not
// end the process.
typedef struct _PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;

// The device's find record (it carries an object id where the desktop has a short name).
typedef struct _WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    // The upper 32 bits of the size. Widen before shifting, as in ((ULONGLONG)nFileSizeHigh << 32)
    // | nFileSizeLow: high 1 and low 0 mean 4294967296 bytes.
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwOID;
    WCHAR cFileName[MAX_PATH];
} WIN32_FIND_DATAW, *PWIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;

// Storage for a recursive lock; its layout is the platform's own.
typedef struct _CRITICAL_SECTION {
    // Callers embed this storage by value, so its size and alignment are part of the binary
    // interface: changing either means rebuilding every module that holds a lock. The platform's
    // own lock has to fit in the 64 bytes. Do not copy or move the record once it is initialized.
    alignas(16) unsigned char opaque[64];
} CRITICAL_SECTION, *LPCRITICAL_SECTION;

// Heap and local memory.
HANDLE WINAPI GetProcessHeap(void);
LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
// On failure the result is NULL and the old block stays allocated. Keep the old pointer until the
// result is checked, or the block leaks.
LPVOID WINAPI HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes);
BOOL WINAPI HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);
SIZE_T WINAPI HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem);
HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes);
// Returns NULL on success and the handle itself on failure, the reverse of what a BOOL test would
// suggest.
HLOCAL WINAPI LocalFree(HLOCAL hMem);

// Last error and its text.
DWORD WINAPI GetLastError(void);
// Other calls may overwrite the thread's last error, so read it right after the failure, before
// any cleanup.
void WINAPI SetLastError(DWORD dwErrCode);
// With FORMAT_MESSAGE_ALLOCATE_BUFFER, lpBuffer is really the address of an LPWSTR, cast to
// LPWSTR. The call stores a new buffer there, which the caller releases with LocalFree.
DWORD WINAPI FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                            LPWSTR lpBuffer, DWORD nSize, va_list* Arguments);
void WINAPI OutputDebugStringW(LPCWSTR lpOutputString);

// Handles, threads, events, waits.
BOOL WINAPI CloseHandle(HANDLE hObject);
HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                           LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter, DWORD dwCreationFlags,
                           LPDWORD lpThreadId);
// The attribute lets the compiler treat code after the call as unreachable, so any cleanup must
// come before it.
__attribute__((noreturn)) void WINAPI ExitThread(DWORD dwExitCode);
BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
DWORD WINAPI ResumeThread(HANDLE hThread);
HANDLE WINAPI GetCurrentThread(void);
HANDLE WINAPI GetCurrentProcess(void);
DWORD WINAPI GetCurrentThreadId(void);
DWORD WINAPI GetCurrentProcessId(void);
__attribute__((noreturn)) void WINAPI ExitProcess(UINT uExitCode);
HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                           LPCWSTR lpName);
// A manual-reset event stays signalled until ResetEvent; an auto-reset event lets one waiter
// through and then clears itself.
BOOL WINAPI SetEvent(HANDLE hEvent);
// A named mutex is one for every process of the device.
HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName);
// Must be called by the thread that owns the mutex, once for each wait that acquired it.
BOOL WINAPI ReleaseMutex(HANDLE hMutex);
BOOL WINAPI ResetEvent(HANDLE hEvent);
DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds);
void WINAPI Sleep(DWORD dwMilliseconds);
// A 32-bit count of milliseconds that wraps after about 49.7 days. Subtract as DWORD and do not
// compare times directly: from 0xFFFFFFF0 to 0x00000010 the difference is still 32.
DWORD WINAPI GetTickCount(void);
void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
// The lock is recursive, so the owning thread may enter again, but it needs one
// LeaveCriticalSection per entry before another thread gets in.
void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// Time.
void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime);
void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime);
int WINAPI GetDateFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpDate, LPCWSTR lpFormat, LPWSTR lpDateStr,
                          int cchDate);
int WINAPI GetTimeFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpTime, LPCWSTR lpFormat, LPWSTR lpTimeStr,
                          int cchTime);

// Files on device paths.
HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// TRUE with zero bytes read means the end of the file, so a read loop has to check the count as
// well as the result.
BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPVOID lpOverlapped);
BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                      LPVOID lpOverlapped);
DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod);
DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
// Cuts or extends the file at the current file pointer, so position it with SetFilePointer first.
BOOL WINAPI SetEndOfFile(HANDLE hFile);
BOOL WINAPI FlushFileBuffers(HANDLE hFile);
BOOL WINAPI DeleteFileW(LPCWSTR lpFileName);
BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName);
DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName);
// Failure is INVALID_HANDLE_VALUE and not NULL. A valid handle is released with FindClose, not
// CloseHandle.
HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData);
BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData);
BOOL WINAPI FindClose(HANDLE hFindFile);
BOOL WINAPI CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists);
BOOL WINAPI MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName);

// Text conversion: CP_ACP and CP_UTF8 are both UTF-8 on this host.
int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar);
// The wide length counts characters and the narrow one bytes. One character can take up to four
// bytes in UTF-8, so do not size the output by the character count.
int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar);

// Processes.
BOOL WINAPI CreateProcessW(LPCWSTR pszImageName, LPWSTR pszCmdLine, LPSECURITY_ATTRIBUTES psaProcess,
                           LPSECURITY_ATTRIBUTES psaThread, BOOL fInheritHandles, DWORD fdwCreate,
                           LPVOID pvEnvironment, LPCWSTR pszCurDir, LPSTARTUPINFOW psiStartInfo,
                           LPPROCESS_INFORMATION pProcInfo);
HANDLE WINAPI OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId);
BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT uExitCode);
BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);

// Modules. LoadLibraryW takes a device path ("\\Windows\\Ombrix.dll"), a
// bare file name (looked up in "\\Windows"), or a host absolute path ("/...").
HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName);
// Drops one reference taken by LoadLibraryW. Once the module is unloaded, pointers from
// GetProcAddress and to the module's data are dead.
BOOL WINAPI FreeLibrary(HMODULE hLibModule);
FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
// Asks the loader not to call the module's DllMain for thread starts and ends.
BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule);
// Takes no reference, so its result must not be paired with FreeLibrary.
HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName);
// nSize counts characters, not bytes.
DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);

// A device program's entry point; Ce::winmain calls it with the program's
// command line (the one argument it was started with, or "").
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nShowCmd);

}  // extern "C"

// Atomic word operations, as the device's compiler offers them.
inline LONG InterlockedIncrement(volatile LONG* addend) { return __atomic_add_fetch(addend, 1, __ATOMIC_SEQ_CST); }
// Returns the new value, so a count going from 1 to 0 yields 0 to exactly one thread, which may
// then destroy the object.
inline LONG InterlockedDecrement(volatile LONG* addend) { return __atomic_sub_fetch(addend, 1, __ATOMIC_SEQ_CST); }
// Returns the value that was there before the store, unlike the increment and decrement, which
// return the new one.
inline LONG InterlockedExchange(volatile LONG* target, LONG value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(volatile LONG* destination, LONG exchange, LONG comparand) {
    // On a mismatch the builtin writes the value it found into comparand; on a match comparand
    // already equals it. Either way comparand ends as the old value: with 5 stored, comparand 5
    // and exchange 9, it stores 9 and returns 5; with 7 stored, it stores nothing and returns 7.
    // The false asks for the strong form, since a spurious failure would return comparand and look
    // like success.
    __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

// These macros replace the name wherever it appears as a token, so a class method called
// CreateFile is renamed too. Its declaration and its callers must all see this header, or none of
// them.
#define CreateEvent CreateEventW
#define CreateMutex CreateMutexW
#define CreateFile CreateFileW
#define DeleteFile DeleteFileW
#define CreateDirectory CreateDirectoryW
#define RemoveDirectory RemoveDirectoryW
#define GetFileAttributes GetFileAttributesW
#define FindFirstFile FindFirstFileW
#define FindNextFile FindNextFileW
#define CopyFile CopyFileW
#define MoveFile MoveFileW
#define CreateProcess CreateProcessW
#define LoadLibrary LoadLibraryW
#define GetModuleHandle GetModuleHandleW
#define GetModuleFileName GetModuleFileNameW
#define FormatMessage FormatMessageW
#define GetDateFormat GetDateFormatW
#define GetTimeFormat GetTimeFormatW
#define OutputDebugString OutputDebugStringW
typedef WIN32_FIND_DATAW WIN32_FIND_DATA;
typedef LPWIN32_FIND_DATAW LPWIN32_FIND_DATA;
typedef STARTUPINFOW STARTUPINFO;
typedef LPSTARTUPINFOW LPSTARTUPINFO;
