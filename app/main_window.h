// The main window as the program opens it: with the settings' values, handing them back at the end.
#pragma once

class MainFrame;

// Creates the main window (not shown) with the program folder, output folder and format of the
// settings object, and makes the window hand its final output folder and format back to it when
// it is destroyed. The window belongs to the toolkit.
MainFrame* CreateMainWindow();
