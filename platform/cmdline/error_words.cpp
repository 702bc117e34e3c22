// System error texts for the programs' messages (see error_words.h).
#include "error_words.h"

#include <ce/windows.h>
#include <ce_internal/text.h>

namespace ombrix::cli {

// Turns a system error number into one line of UTF-8 text, or "unknown error" when the system has
// no message for it.
std::string ErrorWords(unsigned long error) {
    LPWSTR text = nullptr;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the call allocate the text and store its address in
    // `text`, hence the cast.
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::string words = length && text ? ce::ToUtf8(std::wstring_view(text, length)) : "unknown error";
    if (text) LocalFree(text);
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ')) words.pop_back();
    return words;
}

}  // namespace ombrix::cli
