// The host's table of node classes and their texts. Private to the host library.
#pragma once
#include <ce/player/common.h>

#include <vector>

namespace ce::player {

// Registered classes derived from `parent`, highest priority first.
std::vector<nodedef> ClassesDerivedFrom(fourcc_t parent);

}  // namespace ce::player
