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

// Prints what a preset held that was left out, one note a line, unless --quiet.
void TellNotes(const CliOptions& options);

// --save-preset: writes the options into the user's preset of that name; 0, or 1 with the
// reason when the file cannot be written.
int SavePresetCommand(const CliOptions& options);

// --list-presets: the presets' names on standard output, sorted, the user's and the shipped
// ones once each; 0.
int ListPresetsCommand();
