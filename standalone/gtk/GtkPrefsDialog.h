// The preferences dialog on GTK 3, modal to an instrument window: the widgets of PrefsDialog.
#pragma once

#include <gtk/gtk.h>

namespace trelmon::gtkapp {

class GtkHost;

// Runs the dialog until OK or its close box ends it.
void runPreferencesDialog(GtkHost& host, GtkWindow* parent);

}  // namespace trelmon::gtkapp
