// iexplore's desktop form (see window_form.cpp).
#pragma once
#include <string>
#include <vector>

// Opens the browser window, navigates to each address in turn and runs
// until the window is closed; the exit code, or -1 when no window could be
// opened (no display, or the window module cannot load).
int RunWindowForm(const std::vector<std::string>& addresses);
