// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// What the benchmarks read of their own process: CPU time and resident memory.

#include <sys/resource.h>

#include <cstdint>
#include <ctime>
#include <fstream>
#include <string>

namespace keylark::bench {

// CPU time of the whole process, user and system [µs].
inline std::int64_t ProcessCpuUs() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return (std::int64_t{ru.ru_utime.tv_sec} + ru.ru_stime.tv_sec) * 1'000'000 +
           ru.ru_utime.tv_usec + ru.ru_stime.tv_usec;
}

// CPU time of the calling thread (the user-interface thread where the benchmarks call it) [µs].
inline std::int64_t ThreadCpuUs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000 + ts.tv_nsec / 1000;
}

// Resident memory of the process [KiB]; -1 when it cannot be read.
inline long RssKib() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 16, '\n');
    }
    return -1;
}

}  // namespace keylark::bench
