// The player's playing step: everything it does with one opened address.
#pragma once
#include <string>

#include "player_log.h"

// Plays `address` (a stream address or a file path) and logs what it played;
// 0 when it was played, nonzero otherwise.
int PlayAddress(const std::string& address, PlayerLog& log);
