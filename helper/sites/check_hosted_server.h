// Telling the user when a video's source lies on a server the system does not know.
#pragma once
#include <ce/windef.h>

// `source` begins with a (percent-escaped) host name; a box names the host
// when it is not one of the accepted servers.
void CheckHostedServer(LPCWSTR source);
