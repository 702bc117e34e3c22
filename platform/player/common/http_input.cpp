// The "HTTP" input (being written).
#include "stream_input.h"

namespace ce::player {
int OpenHttpInput(const std::wstring&, stream_input**) { return ERR_NOT_SUPPORTED; }
}  // namespace ce::player
