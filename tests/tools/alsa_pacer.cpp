// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The reader behind an ALSA "file" device for the sound tests: takes the device's output from
// stdin and writes it to a file, at most `bytes per second` of it (0: as fast as it comes, a
// device that does not pace), so that the device plays like a card. Its pipe is made as small as
// the system allows, so that little waits between the writer and the pacer. Each open of the
// device starts one pacer, which appends to OUTPUT and appends its pid to PID_FILE.
//
//   alsa_pacer OUTPUT BYTES_PER_SECOND [PID_FILE]

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT BYTES_PER_SECOND [PID_FILE]\n", argv[0]);
        return 64;
    }
    std::FILE* out = std::fopen(argv[1], "ab");
    if (out == nullptr) return 1;
    const long rate = std::strtol(argv[2], nullptr, 10);
    if (argc > 3) {
        if (std::FILE* pid = std::fopen(argv[3], "a")) {
            std::fprintf(pid, "%d\n", static_cast<int>(getpid()));
            std::fclose(pid);
        }
    }
    fcntl(0, F_SETPIPE_SZ, 4096);
    using Clock = std::chrono::steady_clock;
    // 5 ms at a time.
    const std::size_t block =
        rate > 0 ? static_cast<std::size_t>(rate / 200) & ~std::size_t{1} : 4096;
    std::vector<char> buffer(block);
    auto due = Clock::now();
    for (;;) {
        const ssize_t n = read(0, buffer.data(), buffer.size());
        if (n <= 0) break;
        std::fwrite(buffer.data(), 1, static_cast<std::size_t>(n), out);
        std::fflush(out);
        if (rate <= 0) continue;
        due += std::chrono::microseconds(n * 1'000'000 / rate);
        // A pacer stopped for a while (a stall) goes on at its pace from where it is.
        if (due < Clock::now() - std::chrono::milliseconds(50)) due = Clock::now();
        std::this_thread::sleep_until(due);
    }
    std::fclose(out);
    return 0;
}
