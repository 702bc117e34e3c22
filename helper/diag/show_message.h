// The helper's message box for failures the user must hear about.
#pragma once

void ShowMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
