// The device's words for a system error code, for programs' error lines
// ("cannot load X: error 126, The specified module could not be found.").
#pragma once
#include <string>

namespace ombrix::cli {

// FormatMessageW's text for `error`, without its line end.
std::string ErrorWords(unsigned long error);

}  // namespace ombrix::cli
