// SPDX-License-Identifier: GPL-3.0-or-later
// SIGINT and SIGTERM: taken by a thread of their own, so nothing is done inside a signal
// handler, and turned into a stop of whatever the program is doing.
#pragma once

#include <atomic>
#include <mutex>

class ConvertRun;

// What a signal stops. Before the run starts nothing has been written, so a signal ends the
// process at once; during the run it cancels the run (no new file is started, the files being
// written stop at their next write and their temporary files are removed); after the run it is
// remembered for the exit status.
class StopSignals {
public:
    // Blocks the signals for this thread and every thread started after it; call first thing.
    static void Block();
    // Starts the thread that waits for them. Alive for the rest of the process.
    static StopSignals& Start(const char* program);

    // The run under way (null: none any more); a signal that came before cancels it at once.
    void Attach(ConvertRun* run);
    // The signal that came; 0 while none did.
    int Signal() const { return m_signal.load(); }
    // Set once a signal came: long preparations look at it.
    const std::atomic<bool>& Stopped() const { return m_stopped; }

private:
    enum class Phase { Preparing, Running, Finishing };
    explicit StopSignals(const char* program) : m_program(program) {}
    void Take(int signal);

    const char* m_program;
    std::mutex m_mutex;  // guards m_phase and m_run
    Phase m_phase = Phase::Preparing;
    ConvertRun* m_run = nullptr;
    std::atomic<int> m_signal{0};
    std::atomic<bool> m_stopped{false};
};

// The message and exit status of a stop by `signal`.
int ReportStop(const char* program, int signal);
