// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "sound/thread_priority.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace keylark {

// Sets up the calling thread for feeding a stream, its scheduling and its signal mask; both calls
// affect that thread only.
void RaiseFeederPriority() {
    sched_param param{};
    param.sched_priority = std::min(10, sched_get_priority_max(SCHED_FIFO));
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) return;
    // Linux keeps a nice value per thread, so the thread id limits this to the caller.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -10);
}

void HoldBackBrokenPipe() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // Adds to the mask, leaving signals already blocked as they are.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

}  // namespace keylark
