// The gate every stream address passes before the system uses it, and the
// joining of a resolved server and path into one address.
//
// A stream address comes out of a page or a redirect, so it is outside
// input. The player and the browser are promised an absolute "http://"
// address; a control character in it would add entries to the playlist, and
// any other scheme (a script address, say) would run in the browser.
#pragma once
#include <ce/windef.h>

// True when `address` may be played or handed back for "Save video": it
// begins with "http://" and a host, and holds no control character. A
// refused address gets an error line in the log.
bool AcceptStreamAddress(const char* address);

// "http://" + server + path as a new narrow heap text of exactly the needed size.
char* JoinStreamAddress(LPCWSTR server, LPCWSTR path);
