// Runs the desktop's dialog program (zenity) in a process of its own, so that no dialog ever runs
// inside a host's process. MERVANE_DIALOG_PROGRAM names another program of the same command
// line, for example a scripted one.
#pragma once

#include <string>
#include <vector>

namespace trelmon::dialogprogram {

// Whether a display is there to show a dialog on.
bool displayPresent();

// The dialog program to start, empty when none is installed.
std::string findProgram();

struct Outcome {
    bool ran = false;      // the program started and ended normally
    int exitCode = -1;
    std::string output;    // what it wrote on standard output
};

// Starts the program with these arguments, waits for it and collects its standard output. When the
// caller's window is found (BoxOwner), the program is told to be modal to it ("--modal" and
// "--attach=WINDOW", as zenity takes them), and a window of the program's that names no window it
// is transient for (zenity's file chooser) is made transient for it. The process's windows take
// no pointer input meanwhile, and under a window manager the program's windows stay in front of
// them (BoxInFront).
Outcome run(const std::string& program, const std::vector<std::string>& arguments);

// A message box with one or two buttons: 1 for the first, 2 for the second, 0 when it could not
// be shown or was closed without a choice. Writes a line on standard error when no display or no
// dialog program is there.
int showMessage(int type, const std::string& title, const std::string& text, const std::string& firstButton,
                const std::string& secondButton);

// A file chooser for opening (save false) or saving; fills the chosen absolute path. False when
// cancelled, and also (with a line on standard error) when no display or program is there.
// filter is in the form "Description (*.ext)|*.ext||".
bool chooseFile(bool save, const std::string& extension, const std::string& filter, std::string& path);

}  // namespace trelmon::dialogprogram
