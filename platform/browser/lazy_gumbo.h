// gumbo, the HTML parser, loaded when the first page is parsed (lazy_gumbo.cpp).
#pragma once

#include <gumbo.h>

// gumbo's default options, which are data of the loaded library; null when
// the library cannot be loaded, and then every parse gives no output.
const GumboOptions* GumboDefaultOptions();
