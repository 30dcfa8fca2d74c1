// SPDX-License-Identifier: GPL-3.0-or-later
// Keyboard reach of controls the toolkit's own focus order leaves out.
#pragma once

#include <vector>

class wxToolBar;
class wxWindow;

// Tab goes from the tool bar's tools (among which the arrow keys move) to each of `links`, the
// tool bar's controls after its tools, in turn, and then out of the tool bar; Shift+Tab comes
// back the same way, entering the tool bar at its last link.
void ChainToolBarControls(wxToolBar* toolBar, const std::vector<wxWindow*>& links);
