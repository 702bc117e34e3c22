// Reason texts for the HTTP statuses that a server may answer unexpectedly.
#pragma once
#include <cstddef>

struct HttpStatusRow {
    const char* code;       // three digits
    const wchar_t* reason;
};

// Searched from the first row; row 0, "000", is the catch-all text.
constexpr size_t HttpStatusRowCount = 48;
extern const HttpStatusRow HttpStatusTable[HttpStatusRowCount];
