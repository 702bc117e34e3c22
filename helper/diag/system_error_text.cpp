#include "diag/system_error_text.h"

// Asks the system for the US English text of `code` in a buffer it allocates.
SystemErrorText::SystemErrorText(DWORD code) {
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD length = FormatMessageW(flags, nullptr, code, 0x0409, reinterpret_cast<LPWSTR>(&systemText_), 0, nullptr);
    if (length != 0 && systemText_) return;
    if (systemText_) LocalFree(systemText_);
    systemText_ = nullptr;
    _snwprintf(fallback_, sizeof fallback_ / sizeof fallback_[0], L"no system text for error %u", code);
}

// Gives the system's buffer back.
SystemErrorText::~SystemErrorText() {
    if (systemText_) LocalFree(systemText_);
}
