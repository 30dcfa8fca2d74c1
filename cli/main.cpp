// SPDX-License-Identifier: GPL-3.0-or-later
// rodivivaz-cli: the window's conversion for scripts and servers, several files at once.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <thread>

#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "cli/messages.h"
#include "cli/stop_signals.h"
#include "imaging/safe_file.h"

#ifndef RODIVIVAZ_VERSION
#define RODIVIVAZ_VERSION "2.1"
#endif

int main(int argc, char** argv)
{
    SeparateMessagesFromLibraries();
    imaging::RemoveTemporaryFilesOnFatalSignals();
    StopSignals::Block();
    StopSignals& signals = StopSignals::Start(kProgram);
    // Past a file size limit a write fails with "File too large" and the file is abandoned,
    // instead of the process being killed with a temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    const unsigned cores = std::thread::hardware_concurrency();
    CliOptions options;
    std::string error;
    switch (ParseCliArguments(argc, argv, cores ? cores : 1, options, error)) {
    case CliAction::Help:
        std::fputs(GetCliUsage().c_str(), stdout);
        return 0;
    case CliAction::Version:
        std::printf("%s %s\n", kProgram, RODIVIVAZ_VERSION);
        return 0;
    case CliAction::BadUsage:
        return BadUsage(error);
    case CliAction::ListPresets:
        return ListPresetsCommand();
    case CliAction::SavePreset:
        TellNotes(options);
        return SavePresetCommand(options);
    case CliAction::Convert:
        TellNotes(options);
        break;
    }
    const int status = RunCli(options, signals);
    if (signals.Signal() != 0) {
        // An encoder that cannot be stopped (AV1, JPEG XL) may still be at work on a thread
        // the run left behind; nothing of it is ever written, and the process must not tear
        // its libraries down under it.
        std::fflush(nullptr);
        _exit(status);
    }
    return status;
}
