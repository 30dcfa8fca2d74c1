// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as the program opens it: with the settings' values, handing them back at the end.
#pragma once

class MainFrame;

// Creates the main window (not shown) with the program folder, output folder, format and output
// choices of the settings object, and makes the window hand its final settings back to it when
// it is destroyed. The window belongs to the toolkit.
MainFrame* CreateMainWindow();

// Sets what GTK reads from the environment when it starts; call before the toolkit starts. The
// window draws nothing with OpenGL, so GDK is told to leave the GL driver unloaded (on X11 it
// loads it only to choose among the display's visuals: some 50 MiB more memory and a slower
// start). A value the user set stays.
void PrepareToolkit();
