#include "diag/show_message.h"

#include <ce/windows.h>

#include <cstdarg>

#include "diag/alloc_retry.h"

// Shows a formatted failure message to the user and waits until it is closed.
void ShowMessage(const char* format, ...) {
    char message[2048];
    va_list args;
    va_start(args, format);
    _vsnprintf(message, sizeof message, format, args);
    va_end(args);
    message[sizeof message - 1] = '\0';

    int count = MultiByteToWideChar(CP_ACP, 0, message, -1, nullptr, 0);
    if (count <= 0) count = 1;
    HeapPtr<WCHAR> text = AllocArray<WCHAR>(static_cast<size_t>(count));
    if (MultiByteToWideChar(CP_ACP, 0, message, -1, text.get(), count) == 0) text.get()[0] = L'\0';
    MessageBoxW(nullptr, text.get(), L"Ombrix", MB_OK | MB_SETFOREGROUND);
}
