// Where a redirect's Location leads from the current server and path.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "web/resolve_url.h"

// `location` with the user info of its host part ("user:pass@") taken out,
// as it may be logged.
std::string WithoutUserInfo(std::string_view location);

// Takes `location` as the next hop, in place of `server` and `path`:
// - a value with a scheme other than http or https ("javascript:",
//   "ftp://") is refused;
// - the user info of a host part ("user:pass@") is dropped first;
// - "//host/path" (a network-path reference) and "v/clip.flv" (a relative
//   path) are resolved against the current address as RFC 3986 resolves
//   references: the relative path joins the current path's folder, the
//   network path names a new host; "." and ".." segments are removed, the
//   fragment is dropped;
// - any other value holding "://" names a host (up to ":" or "/", the port
//   and scheme are not used) and the path from the "/" after it;
// - any other value ("/path") becomes the path as it is.
// False, with a log line, when the hop cannot be taken (no "/" after an
// absolute host, or a result too long for the buffers).
bool FollowLocation(const char* location, wchar_t (&server)[ResolveServerCapacity],
                    wchar_t (&path)[ResolvePathCapacity]);
