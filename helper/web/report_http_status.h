// The box for an HTTP status that the caller cannot use.
#pragma once

// Shows the status (as the server sent it, normally three digits) with its
// reason text, the server and the path; 504 shows the time-out box instead.
void ReportHttpStatus(const char* statusText, const wchar_t* server, const wchar_t* path);
