// The diagnostic log "diag.txt" beside the player: trace lines while logging
// is on, error lines always. Formats are narrow; "%S" takes a wide text.
#pragma once
#include <ce/windef.h>

#include <atomic>
#include <cstdint>

// Module-wide switch for trace lines; on when the DLL is loaded.
extern std::atomic<uint32_t> loggingEnabled;

// The folder that holds "diag.txt": the player's. Provided by the player
// control (helper/player/diag_log_folder.cpp), so that the log, which every
// folder uses, depends on none of them.
LPCWSTR DiagLogFolder();

void WriteLogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogSystemError(const char* message);
void LogText(const char* text);
void ReadLoggingSetting();
