#include "sound/time_source.h"

#include <algorithm>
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

std::int64_t VirtualTime::NowUs() {
    std::lock_guard lock(mutex_);
    return now_;
}

void VirtualTime::SleepUntilUs(std::int64_t us) {
    std::lock_guard lock(mutex_);
    now_ = std::max(now_, us);
}

void VirtualTime::AdvanceUs(std::int64_t us) {
    std::lock_guard lock(mutex_);
    now_ += std::max<std::int64_t>(us, 0);
}

}  // namespace keylark
