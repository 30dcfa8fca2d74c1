// SPDX-License-Identifier: GPL-3.0-or-later
// Our messages on the standard error we were given; the libraries' on /dev/null.
#include "cli/messages.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

std::FILE* g_messages = nullptr;
int g_messagesFd = STDERR_FILENO;

}  // namespace

void SeparateMessagesFromLibraries()
{
#ifndef RODIVIVAZ_SANITIZED
    const int kept = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (kept < 0 || null < 0) {
        if (kept >= 0)
            ::close(kept);
        if (null >= 0)
            ::close(null);
        return;  // everything stays on standard error
    }
    std::FILE* stream = ::fdopen(kept, "w");
    if (!stream || ::dup2(null, STDERR_FILENO) < 0) {
        if (stream)
            std::fclose(stream);
        else
            ::close(kept);
        ::close(null);
        return;
    }
    ::close(null);
    std::setvbuf(stream, nullptr, _IOLBF, 0);
    g_messages = stream;
    g_messagesFd = kept;
#endif
}

std::FILE* Messages()
{
    return g_messages ? g_messages : stderr;
}

bool MessagesToTerminal()
{
    return ::isatty(g_messagesFd) == 1;
}
