#include "diag/diag_log.h"

#include <ce/windows.h>

#include <cstdarg>
#include <cstring>

#include "diag/system_error_text.h"

std::atomic<uint32_t> loggingEnabled{1};

namespace {

constexpr size_t kMessageSize = 2048;
constexpr size_t kLineSize = 2072;
constexpr int kStampSize = 128;
constexpr size_t kPieceLimit = 70;

// Formats into `buffer`; a text longer than the buffer is cut, and the
// answer is its length as kept.
size_t FormatCut(char* buffer, size_t size, const char* format, va_list args) {
    int n = _vsnprintf(buffer, size, format, args);
    buffer[size - 1] = '\0';
    if (n < 0 || static_cast<size_t>(n) >= size) return strlen(buffer);
    return static_cast<size_t>(n);
}

// Builds the line from the date, the time and the message; a line cut at the
// buffer's end still ends in CR LF so that the next one starts a line of its own.
size_t FormatLine(char* line, const char* message) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    WCHAR date[kStampSize] = {};
    WCHAR time[kStampSize] = {};
    if (GetDateFormatW(LOCALE_USER_DEFAULT, 0, &now, nullptr, date, kStampSize) == 0) date[0] = L'\0';
    if (GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &now, nullptr, time, kStampSize) == 0) time[0] = L'\0';
    int n = _snprintf(line, kLineSize, "%S %S - %s\r\n", date, time, message);
    line[kLineSize - 1] = '\0';
    if (n >= 0 && static_cast<size_t>(n) < kLineSize) return static_cast<size_t>(n);
    size_t length = strlen(line);
    if (length < 2) return length;
    line[length - 2] = '\r';
    line[length - 1] = '\n';
    return length;
}

// Appends one formatted line to "diag.txt"; a file that cannot be opened
// loses the line silently, as nobody could be told about it.
void WriteLogLineV(const char* format, va_list args) {
    LPCWSTR folder = DiagLogFolder();
    char message[kMessageSize];
    FormatCut(message, sizeof message, format, args);
    char line[kLineSize];
    size_t length = FormatLine(line, message);

    WCHAR path[MAX_PATH];
    int n = _snwprintf(path, MAX_PATH, L"%s\\%s", folder, L"diag.txt");
    if (n < 0 || n >= MAX_PATH) return;
    // Opened for appending and written in one call, so that the lines of
    // other threads and other browsers of the device never tear this one.
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

// Writes one log line whatever the switch says.
void WriteLogLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteLogLineV(format, args);
    va_end(args);
}

// Writes a trace line while logging is on.
void LogTrace(const char* format, ...) {
    if (loggingEnabled.load(std::memory_order_relaxed) == 0) return;
    va_list args;
    va_start(args, format);
    WriteLogLineV(format, args);
    va_end(args);
}

// Writes an error line; errors are logged even with logging off.
void LogError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteLogLineV(format, args);
    va_end(args);
}

// Logs `message` with the calling thread's last error and the system's text for it.
void LogSystemError(const char* message) {
    DWORD code = GetLastError();
    SystemErrorText text(code);
    WriteLogLine("ERROR - %s, errno [%d]", message, static_cast<int>(code));
    WriteLogLine("    (%S)", text.text());
}

// Logs a text of any length in short pieces, control characters made visible.
void LogText(const char* text) {
    if (loggingEnabled.load(std::memory_order_relaxed) == 0) return;
    // An escape may take the piece from 69 to 71 characters; 70 gets a blank.
    char piece[kPieceLimit + 2];
    size_t length = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        switch (*p) {
            case '\r': piece[length++] = '\\'; piece[length++] = 'r'; break;
            case '\n': piece[length++] = '\\'; piece[length++] = 'n'; break;
            case '\t': piece[length++] = '\\'; piece[length++] = 't'; break;
            default: piece[length++] = *p; break;
        }
        if (length < kPieceLimit && p[1] != '\0') continue;
        if (length == kPieceLimit) piece[length++] = ' ';
        piece[length] = '\0';
        WriteLogLine("[text] %s [/text]", piece);
        length = 0;
    }
}
