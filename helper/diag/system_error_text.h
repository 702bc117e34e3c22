// The system's English text for an error code, for log lines and boxes.
#pragma once
#include <ce/windows.h>

// Owns the text FormatMessageW allocates for one error code and gives it
// back on destruction; a code without text gets a stand-in naming the code.
class SystemErrorText {
public:
    explicit SystemErrorText(DWORD code);
    ~SystemErrorText();
    SystemErrorText(const SystemErrorText&) = delete;
    SystemErrorText& operator=(const SystemErrorText&) = delete;

    LPCWSTR text() const { return systemText_ ? systemText_ : fallback_; }

private:
    LPWSTR systemText_ = nullptr;
    WCHAR fallback_[64] = {};
};
