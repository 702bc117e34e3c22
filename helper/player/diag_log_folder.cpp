// Where the diagnostic log is written: beside the player.
#include "diag/diag_log.h"
#include "player/player_control.h"

LPCWSTR DiagLogFolder() { return FindPlayerFolder(); }
