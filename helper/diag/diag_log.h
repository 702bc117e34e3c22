// The diagnostic log "diag.txt" beside the player: trace lines while logging
// is on, error lines always. Formats are narrow; "%S" takes a wide text.
#pragma once
#include <atomic>
#include <cstdint>

// Module-wide switch for trace lines; on when the DLL is loaded.
extern std::atomic<uint32_t> loggingEnabled;

void WriteLogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogSystemError(const char* message);
void LogText(const char* text);
void ReadLoggingSetting();
