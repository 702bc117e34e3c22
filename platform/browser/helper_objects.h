// The browser's helper objects: every class listed under the browser's
// helper-object registry key, created and handed the browser as its site.
#pragma once
#include <ce/ocidl.h>

#include <vector>

// Creates the listed helpers and sites them in `browser`; failures are told on stderr.
std::vector<IObjectWithSite*> LoadHelperObjects(IUnknown* browser);
// Whether the registry could be read for the helper list (which may be
// missing or empty); a registry that cannot be read has said why.
bool HelperListReadable();
// Unsites and releases the helpers, then frees the libraries that allow it
// unless a thread the helpers started still runs.
void ReleaseHelperObjects(std::vector<IObjectWithSite*>& helpers);
