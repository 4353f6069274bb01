// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "tests/sound/pulse_recorder.h"

#include <pulse/error.h>
#include <pulse/simple.h>

namespace keylark::testing {

bool PulseRecorder::Start(const char* source) {
    pa_sample_spec sampleSpec{};
    sampleSpec.format = PA_SAMPLE_S16LE;
    sampleSpec.rate = kRate;
    sampleSpec.channels = 1;
    pa_buffer_attr attr{};
    // The value -1 leaves the maximum buffer length to the server.
    attr.maxlength = static_cast<std::uint32_t>(-1);
    // 48000 / 200 gives 240 samples of two bytes, so 480 bytes, the same amount Loop() reads at a
    // time.
    attr.fragsize = kRate / 200 * 2;  // 5 ms
    int error = 0;
    pa_simple* s = pa_simple_new(nullptr, "Keylark test recorder", PA_STREAM_RECORD, source,
                                 "monitor", &sampleSpec, nullptr, &attr, &error);
    if (s == nullptr) {
        error_ = pa_strerror(error);
        return false;
    }
    // Set before the thread starts, because Loop() reads it without the lock.
    stream_ = s;
    thread_ = std::thread([this] { Loop(); });
    return true;
}

void PulseRecorder::Loop() {
    std::vector<std::int16_t> fragment(kRate / 200);
    while (!stop_) {
        int error = 0;
        // Blocks until the fragment is full, so it runs outside the lock and Frames() need not
        // wait for it.
        if (pa_simple_read(static_cast<pa_simple*>(stream_), fragment.data(),
                           fragment.size() * sizeof(std::int16_t), &error) < 0) {
            // A lost server ends the recording here; the frames gathered so far stay readable.
            break;
        }
        std::lock_guard lock(mutex_);
        frames_.insert(frames_.end(), fragment.begin(), fragment.end());
    }
}

void PulseRecorder::Stop() {
    stop_ = true;
    // Joined before the stream is freed, since Loop() may still be reading from it.
    if (thread_.joinable()) thread_.join();
    if (stream_ != nullptr) {
        pa_simple_free(static_cast<pa_simple*>(stream_));
        stream_ = nullptr;
    }
}

std::vector<std::int16_t> PulseRecorder::Frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

}  // namespace keylark::testing
