// SPDX-License-Identifier: GPL-3.0-or-later
// The thread that waits for SIGINT and SIGTERM.
#include "cli/stop_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "cli/messages.h"
#include "core/convert/convert_run.h"

namespace {

sigset_t StopSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

void StopSignals::Block()
{
    const sigset_t set = StopSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

StopSignals& StopSignals::Start(const char* program)
{
    static StopSignals* const signals = new StopSignals(program);  // the thread outlives main
    std::thread([] {
        const sigset_t set = StopSet();
        int signal = 0;
        while (sigwait(&set, &signal) != 0) {
        }
        signals->Take(signal);
    }).detach();
    return *signals;
}

void StopSignals::Take(int signal)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signal = signal;
    m_stopped = true;
    if (m_phase == Phase::Preparing) {
        // Nothing is written yet, and reading a long list or naming its outputs must not keep
        // the user waiting.
        _exit(ReportStop(m_program, signal));
    }
    if (m_run)
        m_run->Cancel();
}

void StopSignals::Attach(ConvertRun* run)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_run = run;
    m_phase = run ? Phase::Running : Phase::Finishing;
    if (run && m_stopped)
        run->Cancel();
}

int ReportStop(const char* program, int signal)
{
    std::fprintf(Messages(), "%s: stopped by %s; files not written are left as they were\n",
                 program, signal == SIGINT ? "SIGINT" : "SIGTERM");
    std::fflush(Messages());
    return 128 + signal;
}
