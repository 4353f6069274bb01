#pragma once

// The real-time clock of the audio output, injectable so that tests run in virtual time.

#include <cstdint>
#include <mutex>

namespace keylark {

class TimeSource {
  public:
    virtual ~TimeSource() = default;
    // Monotonic time [µs].
    virtual std::int64_t NowUs() = 0;
    // Blocks the calling thread until NowUs() >= us.
    virtual void SleepUntilUs(std::int64_t us) = 0;
};

// std::chrono::steady_clock with real sleeping.
TimeSource& SteadyTime();

// Time that passes only when told to: SleepUntilUs moves it forward at once, AdvanceUs by a
// given amount. Safe to share between threads.
class VirtualTime final : public TimeSource {
  public:
    explicit VirtualTime(std::int64_t startUs = 1'000'000) : now_(startUs) {}
    std::int64_t NowUs() override;
    void SleepUntilUs(std::int64_t us) override;
    void AdvanceUs(std::int64_t us);

  private:
    std::mutex mutex_;
    std::int64_t now_;
};

}  // namespace keylark
