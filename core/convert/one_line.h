// SPDX-License-Identifier: GPL-3.0-or-later
// Messages and report lines as single lines.
#pragma once

#include <string>

// `text` with control characters (a newline in a file name) written as escapes, so every
// failure stays one line of the output and of the report.
std::string OneLine(const std::string& text);
