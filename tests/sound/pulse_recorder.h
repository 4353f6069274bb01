// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// Records what a PulseAudio server plays, from the default sink's monitor, on a thread of its
// own (mono, signed 16-bit, 48 kHz, in small fragments so that the null sink runs at low latency).

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace keylark::testing {

class PulseRecorder {
  public:
    ~PulseRecorder() { Stop(); }
    // Connects and starts recording; false (see Error()) when no server answers.
    bool Start(const char* source = "@DEFAULT_MONITOR@");
    void Stop();
    std::vector<std::int16_t> Frames() const;
    const std::string& Error() const { return error_; }
    static constexpr std::int32_t kRate = 48000;

  private:
    void Loop();
    void* stream_ = nullptr;  // pa_simple
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::int16_t> frames_;
    std::string error_;
};

}  // namespace keylark::testing
