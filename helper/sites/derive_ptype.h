// Telling which site a page link built by the tv-links resolver belongs to.
#pragma once
#include "sites/classify_link.h"

#include <ce/windef.h>

// The site kind of `link`, KindNone when no site matches.
SiteKind DerivePtype(LPCWSTR link);
