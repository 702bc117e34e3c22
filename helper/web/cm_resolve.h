// Redirect resolution behind the Connection Manager.
#pragma once

// Brings a connection up and runs ResolveURL; 1 with two new heap texts in
// the slots, or 0.
int CMResolve(const wchar_t* server, const wchar_t* path, wchar_t** finalServer, wchar_t** finalPath);
