// SPDX-License-Identifier: GPL-3.0-or-later
// Where the command line's own messages go. Codec libraries write traces of their own to
// standard error (libjxl a dozen lines for one damaged file); a script reading our one line per
// failed file should not have to tell them apart.
#pragma once

#include <cstdio>

// Moves the libraries' standard error to /dev/null and keeps the original for Messages(); call
// first thing in main. In builds with sanitizers their reports keep standard error.
void SeparateMessagesFromLibraries();

// The stream of our messages: standard error as the program was given it.
std::FILE* Messages();

// True when our messages go to a terminal (the progress line is shown there).
bool MessagesToTerminal();
