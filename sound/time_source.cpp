// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "sound/time_source.h"

#include <chrono>
#include <thread>

namespace keylark {
namespace {

class SteadyTimeSource final : public TimeSource {
  public:
    std::int64_t NowUs() override {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void SleepUntilUs(std::int64_t us) override {
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::microseconds(us))));
    }
};

}  // namespace

TimeSource& SteadyTime() {
    static SteadyTimeSource steady;
    return steady;
}

}  // namespace keylark
