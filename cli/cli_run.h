// SPDX-License-Identifier: GPL-3.0-or-later
// A whole command-line run: check the settings, find the inputs, plan the outputs, convert on
// several workers with the progress on stderr, write the report.
#pragma once

#include "cli/cli_options.h"

class StopSignals;

extern const char* const kProgram;  // "rodivivaz-cli", the start of every message

// Prints "rodivivaz-cli: WHY" and the hint to --help on stderr; returns 2.
int BadUsage(const std::string& why);

// Runs the conversion the options ask for and returns the exit status: 0 when every input was
// written (or skipped by --overwrite never), 1 when any failed, 2 on bad usage, 128 + the
// signal's number when `signals` stopped it.
int RunCli(const CliOptions& options, StopSignals& signals);
