// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The PulseAudio stream of the audio output (PipeWire serves the same API). The stream runs on a
// main loop of its own, iterated by the feeder thread inside the calls below, so that a write can
// wait for room in the server's buffer the way a blocking write does, and a tone can still be
// handed over whole, beyond that buffer, in one piece.

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>
#include <pulse/stream.h>

#include <algorithm>

#include "sound/audio_backend.h"

namespace keylark {
namespace {

class PulseBackend final : public AudioBackend {
  public:
    ~PulseBackend() override { Close(); }

    bool Open(std::int32_t sampleRate, std::int32_t bufferFrames) override {
        Close();
        loop_ = pa_mainloop_new();
        if (loop_ == nullptr) return false;
        context_ = pa_context_new(pa_mainloop_get_api(loop_), "Keylark");
        if (context_ == nullptr ||
            pa_context_connect(context_, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
            Close();
            return false;
        }
        while (pa_context_get_state(context_) != PA_CONTEXT_READY) {
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) || !Iterate(true)) {
                Close();
                return false;
            }
        }
        pa_sample_spec sampleSpec{};
        sampleSpec.format = PA_SAMPLE_S16LE;
        sampleSpec.rate = static_cast<std::uint32_t>(sampleRate);
        sampleSpec.channels = 1;
        const auto bytes = static_cast<std::uint32_t>(bufferFrames) * 2;
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = bytes;
        attr.prebuf = static_cast<std::uint32_t>(-1);
        // The server is asked to keep the buffer full and to ask for a quarter of it at a time.
        // (Half of it left the sink no latency of its own to work with: the server woke every
        // fraction of a millisecond.)
        attr.minreq = bytes / 4;
        attr.fragsize = static_cast<std::uint32_t>(-1);
        stream_ = pa_stream_new(context_, "Morse", &sampleSpec, nullptr);
        if (stream_ == nullptr ||
            pa_stream_connect_playback(stream_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr,
                                       nullptr) < 0) {
            Close();
            return false;
        }
        while (pa_stream_get_state(stream_) != PA_STREAM_READY) {
            if (!Good() || !Iterate(true)) {
                Close();
                return false;
            }
        }
        rate_ = sampleRate;
        const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream_);
        targetBytes_ = granted != nullptr ? granted->tlength : bytes;
        return true;
    }

    bool Write(std::span<const std::int16_t> frames) override {
        return WriteAhead(frames, frames.size());
    }

    bool TakesAhead() const override { return true; }

    bool WaitForRoom(std::size_t frames) override {
        if (stream_ == nullptr) return false;
        AskWherePlayed();
        // The server asks for what its buffer lacks.
        const std::size_t room = std::min<std::size_t>(frames * 2, targetBytes_);
        while (pa_stream_writable_size(stream_) < room) {
            if (!Good() || !Iterate(true)) return false;
        }
        return true;
    }

    bool WriteAhead(std::span<const std::int16_t> frames, std::size_t roomFrames) override {
        // Room for the first `roomFrames`, then all of it in one write: what goes beyond the
        // buffer the server keeps.
        if (!WaitForRoom(roomFrames)) return false;
        if (pa_stream_write(stream_, frames.data(), frames.size_bytes(), nullptr, 0,
                            PA_SEEK_RELATIVE) < 0) {
            return false;
        }
        // Sends it now, without waiting.
        return Iterate(false) && Good();
    }

    std::int64_t PlayedFrames() const override { return played_; }

    bool Alive() override { return stream_ != nullptr && Iterate(false) && Good(); }

    bool Rewrite(std::int64_t at, std::span<const std::int16_t> frames) override {
        if (stream_ == nullptr) return false;
        // The server's write index counts the bytes written since the open.
        if (pa_stream_write(stream_, frames.data(), frames.size_bytes(), nullptr, at * 2,
                            PA_SEEK_ABSOLUTE) < 0) {
            return false;
        }
        return Iterate(false) && Good();
    }

    void Close() override {
        if (asking_ != nullptr) {
            pa_operation_cancel(asking_);
            pa_operation_unref(asking_);
            asking_ = nullptr;
        }
        played_ = -1;
        if (stream_ != nullptr) {
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
            stream_ = nullptr;
        }
        if (context_ != nullptr) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
        if (loop_ != nullptr) {
            pa_mainloop_free(loop_);
            loop_ = nullptr;
        }
    }

    std::string Name() const override { return "pulse"; }

  private:
    // Asks the server where it stands (one question at a time); the answer comes while the
    // loop runs.
    void AskWherePlayed() {
        if (asking_ != nullptr) {
            if (pa_operation_get_state(asking_) == PA_OPERATION_RUNNING) return;
            pa_operation_unref(asking_);
        }
        asking_ = pa_stream_update_timing_info(stream_, &PulseBackend::Answered, this);
    }
    static void Answered(pa_stream* stream, int success, void* self) {
        const pa_timing_info* t = pa_stream_get_timing_info(stream);
        if (!success || t == nullptr || t->read_index_corrupt) return;
        auto* b = static_cast<PulseBackend*>(self);
        // Taken from the stream, less what still waited in the device to be played.
        const std::int64_t latency = static_cast<std::int64_t>(t->sink_usec) * b->rate_ / 1'000'000;
        b->played_ = std::max<std::int64_t>(t->read_index / 2 - latency, b->played_);
    }

    bool Good() const {
        return PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) &&
               PA_STREAM_IS_GOOD(pa_stream_get_state(stream_));
    }
    bool Iterate(bool block) { return pa_mainloop_iterate(loop_, block ? 1 : 0, nullptr) >= 0; }

    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    std::size_t targetBytes_ = 0;
    std::int64_t rate_ = 0;
    pa_operation* asking_ = nullptr;
    std::int64_t played_ = -1;  // PlayedFrames()
};

}  // namespace

std::unique_ptr<AudioBackend> MakePulseBackend() {
    return std::make_unique<PulseBackend>();
}

}  // namespace keylark
