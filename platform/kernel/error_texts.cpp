// The English system texts of every code in ce/winerror.h. An HRESULT of
// the Win32 facility has the text of its Win32 code.
#include "error_texts.h"

#include <ce/winerror.h>

namespace ce::kernel {
namespace {

// Turns a numeric error into the English message for it. One table pairs codes with fixed wide
// texts, and ErrorText searches it from the top. Plain Win32 codes and HRESULTs share the table,
// since both fit a DWORD. An HRESULT that merely wraps a Win32 code needs no row: its low 16 bits
// are looked up in a second pass. The data is constant and nothing is remembered between calls, so
// lookups need no lock, no setup and no particular order.
struct ErrorTextRow {
    // Unsigned, whereas a failing HRESULT is a negative signed number. That is why the HRESULT
    // rows cast: E_FAIL is stored as 0x80004005, and without the cast the braces would reject the
    // negative constant as a narrowing conversion.
    DWORD code;
    // Points to a string literal, so it stays valid for as long as this module is loaded and must
    // be neither freed nor written to. The text ends in its own "\r\n", which a caller that builds
    // a single line has to trim. Some texts hold inserts such as the %1 of ERROR_BAD_EXE_FORMAT;
    // they are handed out unreplaced, so filling them in is up to the caller.
    const wchar_t* text;
};

// The first row with a matching code wins, so keep codes unique; the order of rows matters in no
// other way and need not be sorted. Success HRESULTs share the small Win32 numbers, so S_FALSE
// reads as "Incorrect function." An HRESULT needs its own row when its upper half is not 0x8007:
// DISP_E_MEMBERNOTFOUND is 0x80020003 and would otherwise have no text. A row added for a
// 0x8007xxxx value would take precedence over the text of the Win32 code inside it.
constexpr ErrorTextRow kErrorTexts[] = {
    {ERROR_SUCCESS, L"The operation completed successfully.\r\n"},
    {ERROR_INVALID_FUNCTION, L"Incorrect function.\r\n"},
    {ERROR_FILE_NOT_FOUND, L"The system cannot find the file specified.\r\n"},
    {ERROR_PATH_NOT_FOUND, L"The system cannot find the path specified.\r\n"},
    {ERROR_TOO_MANY_OPEN_FILES, L"The system cannot open the file.\r\n"},
    {ERROR_ACCESS_DENIED, L"Access is denied.\r\n"},
    {ERROR_INVALID_HANDLE, L"The handle is invalid.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY, L"Not enough storage is available to process this command.\r\n"},
    {ERROR_BAD_FORMAT, L"An attempt was made to load a program with an incorrect format.\r\n"},
    {ERROR_INVALID_DATA, L"The data is invalid.\r\n"},
    {ERROR_OUTOFMEMORY, L"Not enough storage is available to complete this operation.\r\n"},
    {ERROR_NO_MORE_FILES, L"There are no more files.\r\n"},
    {ERROR_WRITE_FAULT, L"The system cannot write to the specified device.\r\n"},
    {ERROR_READ_FAULT, L"The system cannot read from the specified device.\r\n"},
    {ERROR_GEN_FAILURE, L"A device attached to the system is not functioning.\r\n"},
    {ERROR_SHARING_VIOLATION,
     L"The process cannot access the file because it is being used by another process.\r\n"},
    {ERROR_HANDLE_EOF, L"Reached the end of the file.\r\n"},
    {ERROR_NOT_SUPPORTED, L"The request is not supported.\r\n"},
    {ERROR_FILE_EXISTS, L"The file exists.\r\n"},
    {ERROR_INVALID_PARAMETER, L"The parameter is incorrect.\r\n"},
    {ERROR_BROKEN_PIPE, L"The pipe has been ended.\r\n"},
    {ERROR_DISK_FULL, L"There is not enough space on the disk.\r\n"},
    {ERROR_CALL_NOT_IMPLEMENTED, L"This function is not supported on this system.\r\n"},
    {ERROR_INSUFFICIENT_BUFFER, L"The data area passed to a system call is too small.\r\n"},
    {ERROR_INVALID_NAME, L"The filename, directory name, or volume label syntax is incorrect.\r\n"},
    {ERROR_MOD_NOT_FOUND, L"The specified module could not be found.\r\n"},
    {ERROR_PROC_NOT_FOUND, L"The specified procedure could not be found.\r\n"},
    {ERROR_NEGATIVE_SEEK, L"An attempt was made to move the file pointer before the beginning of the file.\r\n"},
    {ERROR_DIR_NOT_EMPTY, L"The directory is not empty.\r\n"},
    {ERROR_BAD_PATHNAME, L"The specified path is invalid.\r\n"},
    {ERROR_ALREADY_EXISTS, L"Cannot create a file when that file already exists.\r\n"},
    {ERROR_BAD_EXE_FORMAT, L"%1 is not a valid application.\r\n"},
    {ERROR_FILENAME_EXCED_RANGE, L"The filename or extension is too long.\r\n"},
    {ERROR_MORE_DATA, L"More data is available.\r\n"},
    {ERROR_NO_MORE_ITEMS, L"No more data is available.\r\n"},
    {ERROR_NOT_OWNER, L"Attempt to release mutex not owned by caller.\r\n"},
    {ERROR_DIRECTORY, L"The directory name is invalid.\r\n"},
    {ERROR_MR_MID_NOT_FOUND, L"The system cannot find message text for message number 0x%1 in the message file for %2.\r\n"},
    {ERROR_OPERATION_ABORTED,
     L"The I/O operation has been aborted because of either a thread exit or an application request.\r\n"},
    {ERROR_IO_INCOMPLETE, L"Overlapped I/O event is not in a signaled state.\r\n"},
    {ERROR_IO_PENDING, L"Overlapped I/O operation is in progress.\r\n"},
    {ERROR_NOACCESS, L"Invalid access to memory location.\r\n"},
    {ERROR_INVALID_FLAGS, L"Invalid flags.\r\n"},
    {ERROR_BADDB, L"The configuration registry database is corrupt.\r\n"},
    {ERROR_BADKEY, L"The configuration registry key is invalid.\r\n"},
    {ERROR_CANTOPEN, L"The configuration registry key could not be opened.\r\n"},
    {ERROR_CANTREAD, L"The configuration registry key could not be read.\r\n"},
    {ERROR_CANTWRITE, L"The configuration registry key could not be written.\r\n"},
    {ERROR_REGISTRY_CORRUPT,
     L"The registry is corrupted. The structure of one of the files containing registry data is corrupted, or the "
     L"system's memory image of the file is corrupted, or the file could not be recovered because the alternate "
     L"copy or log was absent or corrupted.\r\n"},
    {ERROR_REGISTRY_IO_FAILED,
     L"An I/O operation initiated by the registry failed unrecoverably. The registry could not read in, or write "
     L"out, or flush, one of the files that contain the system's image of the registry.\r\n"},
    {ERROR_KEY_DELETED, L"Illegal operation attempted on a registry key that has been marked for deletion.\r\n"},
    {ERROR_NO_UNICODE_TRANSLATION,
     L"No mapping for the Unicode character exists in the target multi-byte code page.\r\n"},
    {ERROR_DLL_INIT_FAILED, L"A dynamic link library (DLL) initialization routine failed.\r\n"},
    {ERROR_NO_ASSOCIATION, L"No application is associated with the specified file for this operation.\r\n"},
    {ERROR_INVALID_WINDOW_HANDLE, L"Invalid window handle.\r\n"},
    {ERROR_INVALID_MENU_HANDLE, L"Invalid menu handle.\r\n"},
    {ERROR_INVALID_CURSOR_HANDLE, L"Invalid cursor handle.\r\n"},
    {ERROR_TLW_WITH_WSCHILD, L"Cannot create a top-level child window.\r\n"},
    {ERROR_CANNOT_FIND_WND_CLASS, L"Cannot find window class.\r\n"},
    {ERROR_WINDOW_OF_OTHER_THREAD, L"Invalid window; it belongs to other thread.\r\n"},
    {ERROR_CLASS_ALREADY_EXISTS, L"Class already exists.\r\n"},
    {ERROR_CLASS_DOES_NOT_EXIST, L"Class does not exist.\r\n"},
    {ERROR_TIMEOUT, L"This operation returned because the timeout period expired.\r\n"},
    {ERROR_RESOURCE_DATA_NOT_FOUND, L"The specified image file did not contain a resource section.\r\n"},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, L"The specified resource type cannot be found in the image file.\r\n"},
    {ERROR_RESOURCE_NAME_NOT_FOUND, L"The specified resource name cannot be found in the image file.\r\n"},
    {ERROR_RESOURCE_LANG_NOT_FOUND, L"The specified resource language ID cannot be found in the image file.\r\n"},
    // HRESULTs of their own (S_OK and S_FALSE share the numbers 0 and 1 above).
    {static_cast<DWORD>(E_UNEXPECTED), L"Catastrophic failure\r\n"},
    {static_cast<DWORD>(E_NOTIMPL), L"Not implemented\r\n"},
    {static_cast<DWORD>(E_NOINTERFACE), L"No such interface supported\r\n"},
    {static_cast<DWORD>(E_POINTER), L"Invalid pointer\r\n"},
    {static_cast<DWORD>(E_ABORT), L"Operation aborted\r\n"},
    {static_cast<DWORD>(E_FAIL), L"Unspecified error\r\n"},
    {static_cast<DWORD>(DISP_E_UNKNOWNINTERFACE), L"Unknown interface.\r\n"},
    {static_cast<DWORD>(DISP_E_MEMBERNOTFOUND), L"Member not found.\r\n"},
    {static_cast<DWORD>(DISP_E_PARAMNOTFOUND), L"Parameter not found.\r\n"},
    {static_cast<DWORD>(DISP_E_TYPEMISMATCH), L"Type mismatch.\r\n"},
    {static_cast<DWORD>(DISP_E_UNKNOWNNAME), L"Unknown name.\r\n"},
    {static_cast<DWORD>(DISP_E_BADPARAMCOUNT), L"Invalid number of parameters.\r\n"},
    {static_cast<DWORD>(DISP_E_BADINDEX), L"Invalid index.\r\n"},
    {static_cast<DWORD>(TYPE_E_ELEMENTNOTFOUND), L"Element not found.\r\n"},
    {static_cast<DWORD>(TYPE_E_CANTLOADLIBRARY), L"Error loading type library/DLL.\r\n"},
    {static_cast<DWORD>(TYPE_E_INVALIDSTATE), L"Invalid state.\r\n"},
    {static_cast<DWORD>(TYPE_E_IOERROR), L"I/O Error.\r\n"},
    {static_cast<DWORD>(TYPE_E_INVDATAREAD), L"Old format or invalid type library.\r\n"},
    {static_cast<DWORD>(CO_E_CLASSSTRING), L"Invalid class string\r\n"},
    {static_cast<DWORD>(RPC_E_CHANGED_MODE), L"Cannot change thread mode after it is set.\r\n"},
    {static_cast<DWORD>(TYPE_E_REGISTRYACCESS), L"Error accessing the OLE registry.\r\n"},
    {static_cast<DWORD>(CLASS_E_NOAGGREGATION), L"Class does not support aggregation (or class object is remote)\r\n"},
    {static_cast<DWORD>(CLASS_E_CLASSNOTAVAILABLE), L"ClassFactory cannot supply requested class\r\n"},
    {static_cast<DWORD>(REGDB_E_CLASSNOTREG), L"Class not registered\r\n"},
    {static_cast<DWORD>(REGDB_E_READREGDB), L"Could not read key from registry\r\n"},
    {static_cast<DWORD>(REGDB_E_WRITEREGDB), L"Could not write key to registry\r\n"},
    {static_cast<DWORD>(CO_E_NOTINITIALIZED), L"CoInitialize has not been called.\r\n"},
    {static_cast<DWORD>(CO_E_DLLNOTFOUND), L"DLL for class not found\r\n"},
    {static_cast<DWORD>(CO_E_ERRORINDLL), L"Error in the DLL\r\n"},
    {static_cast<DWORD>(CONNECT_E_NOCONNECTION), L"There is no connection for this connection ID\r\n"},
    {static_cast<DWORD>(CONNECT_E_ADVISELIMIT), L"This implementation's limit for advisory connections has been reached\r\n"},
    {static_cast<DWORD>(CONNECT_E_CANNOTCONNECT), L"Connection attempt failed\r\n"},
};

}  // namespace

// Looks for the code as given, then for the Win32 code inside it. For 0x80070002 no row matches,
// the upper half is 0x8007, and the second call finds 2, "The system cannot find the file
// specified." The test covers all upper 16 bits, failure bit and facility together, so 0x00070002
// is not unwrapped. The recursion goes one level at most, because the masked code has an empty
// upper half and cannot pass the test again. A code unknown in both forms gives null, which
// callers must check before using the text.
const wchar_t* ErrorText(DWORD code) {
    // A linear search in which the direct match comes before any unwrapping. A wrapped code
    // therefore runs through the whole table once and then again up to its row: 0x80070005 matches
    // nothing on the first pass and stops at ERROR_ACCESS_DENIED on the second.
    for (const ErrorTextRow& row : kErrorTexts)
        if (row.code == code) return row.text;
    // A Win32 error wrapped in an HRESULT reads as the error itself.
    if ((code & 0xFFFF0000u) == 0x80070000u) return ErrorText(code & 0xFFFF);
    // Null means that there is no text, which differs from the message that code 0 has. The inner
    // call ends here too: 0x8007FFFF is reduced to 0xFFFF, finds no row, and the null passes out
    // through the outer call unchanged.
    return nullptr;
}

}  // namespace ce::kernel
