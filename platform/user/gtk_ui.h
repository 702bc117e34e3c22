// The desktop form of the UI back end on GTK 3: message boxes and popup
// menus as real windows over the browser window. Only a process that runs
// GTK loads this library (iexplore's window module does).
#pragma once
#include <gtk/gtk.h>

namespace ce::user {

// Installs the GTK form for this process. Call it on the toolkit's thread,
// which keeps running its main loop: boxes and menus asked for on other
// threads are carried there, and their callers wait for the answer. Menus
// are placed over `anchor` (its top-left corner is the screen's 0, 0).
void InstallGtkUi(GtkWidget* anchor);
// Goes back to the terminal form once every box and menu in flight has
// been answered (on the toolkit's thread, which keeps serving them meanwhile).
void RemoveGtkUi();

}  // namespace ce::user
