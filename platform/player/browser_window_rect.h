// Where the device's browser has its window, so that the player's window
// opens beside it rather than over the page.
#pragma once
#include "media_api.h"

// The screen rectangle of the browser's main window ("IExplore"); empty
// when no browser runs on the device.
media::Beside BrowserWindowRect();
