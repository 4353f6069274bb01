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
#include <pulse/timeval.h>

#include <pulse/introspect.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "sound/audio_backend.h"
#include "sound/played_position.h"

namespace keylark {
namespace {

class PulseBackend final : public AudioBackend {
  public:
    ~PulseBackend() override { Close(); }

    bool Open(std::int32_t sampleRate, std::int32_t bufferFrames) override {
        Close();
        loop_ = pa_mainloop_new();
        if (loop_ == nullptr) return false;
        failure_ = {};
        serverName_.clear();
        context_ = pa_context_new(pa_mainloop_get_api(loop_), "Keylark");
        if (context_ == nullptr ||
            pa_context_connect(context_, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
            return Refused();
        }
        while (pa_context_get_state(context_) != PA_CONTEXT_READY) {
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) || !Iterate(true)) {
                return Refused();
            }
        }
        // Which server this is: PipeWire's PulseAudio service names itself "(on PipeWire ...)".
        if (pa_operation* o =
                pa_context_get_server_info(context_, &PulseBackend::ServerInfo, this)) {
            while (pa_operation_get_state(o) == PA_OPERATION_RUNNING && Iterate(true)) {
            }
            pa_operation_unref(o);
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
            return Refused();
        }
        underflows_ = 0;
        pa_stream_set_underflow_callback(stream_, &PulseBackend::RanShort, this);
        while (pa_stream_get_state(stream_) != PA_STREAM_READY) {
            if (!Good() || !Iterate(true)) return Refused();
        }
        rate_ = sampleRate;
        const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream_);
        targetBytes_ = granted != nullptr ? granted->tlength : bytes;
        blockFrames_ = granted != nullptr ? granted->minreq / 2 : 0;
        return true;
    }

    bool Write(std::span<const std::int16_t> frames) override {
        return WriteAhead(frames, frames.size());
    }

    bool TakesAhead() const override { return true; }

    Room WaitForRoom(std::size_t frames, std::int64_t timeoutUs) override {
        return WaitForRoom(frames, timeoutUs, true);
    }

    bool CutsWhenStalled() const override { return onPipeWire_; }

    bool WriteAhead(std::span<const std::int16_t> frames, std::size_t roomFrames) override {
        // Room for the first `roomFrames`, then all of it in one write: what goes beyond the
        // buffer the server keeps.
        if (WaitForRoom(roomFrames, -1, false) != Room::Ready) return false;
        if (pa_stream_write(stream_, frames.data(), frames.size_bytes(), nullptr, 0,
                            PA_SEEK_RELATIVE) < 0) {
            return false;
        }
        // Sends it now, without waiting.
        return Iterate(false) && Good();
    }

    std::optional<StreamPoint> WhereNow(std::int64_t timeoutUs) override {
        if (stream_ == nullptr) return std::nullopt;
        pa_operation* o = pa_stream_update_timing_info(stream_, nullptr, nullptr);
        if (o == nullptr) return std::nullopt;
        const auto start = std::chrono::steady_clock::now();
        while (pa_operation_get_state(o) == PA_OPERATION_RUNNING) {
            const std::int64_t leftUs =
                timeoutUs - std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
            if (leftUs <= 0 || !Good() || !IterateFor(leftUs)) break;
        }
        const bool answered = pa_operation_get_state(o) == PA_OPERATION_DONE;
        if (!answered) pa_operation_cancel(o);
        pa_operation_unref(o);
        const pa_timing_info* t = answered ? pa_stream_get_timing_info(stream_) : nullptr;
        if (t == nullptr || t->read_index_corrupt) return std::nullopt;
        // When the server answered, it had read `read_index` and its device held `sink_usec` of
        // that still to be heard; it has gone on reading and playing since, for the answer's age.
        const auto age =
            static_cast<std::int64_t>(pa_timeval_age(&t->timestamp)) * rate_ / 1'000'000;
        StreamPoint now;
        now.read = t->read_index / 2 + age;
        // PipeWire's service takes the stream a block at a time, at its graph's cycles, and
        // tells no device latency: by the time a rewrite reaches it, it may have taken up to a
        // block (what it asks for at a time) beyond the read index it told (seen: a fade
        // rewritten 2 ms after it heard 3 ms late, its first part lost, 1 tone in 180).
        now.heard = now.read - static_cast<std::int64_t>(t->sink_usec) * rate_ / 1'000'000;
        if (onPipeWire_) now.read += blockFrames_;
        return now;
    }

    void Interrupt() override {
        interrupted_.store(true);
        pa_mainloop_wakeup(loop_);
    }

    std::int64_t PlayedFrames() const override { return played_; }
    std::int64_t Underflows() const override { return underflows_; }

    bool Alive() override {
        if (stream_ == nullptr || !Iterate(false) || !Good()) return false;
        AskWherePlayed();
        return true;
    }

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

    std::string Name() const override {
        return serverName_.empty() ? std::string("PulseAudio") : serverName_;
    }
    OpenFailure Failure() const override { return failure_; }

  private:
    Room WaitForRoom(std::size_t frames, std::int64_t timeoutUs, bool interruptible) {
        if (stream_ == nullptr) return Room::Failed;
        AskWherePlayed();
        // The server asks for what its buffer lacks.
        const std::size_t room = std::min<std::size_t>(frames * 2, targetBytes_);
        const auto start = std::chrono::steady_clock::now();
        while (pa_stream_writable_size(stream_) < room) {
            std::int64_t leftUs = -1;
            if (timeoutUs >= 0) {
                leftUs = timeoutUs - std::chrono::duration_cast<std::chrono::microseconds>(
                                         std::chrono::steady_clock::now() - start)
                                         .count();
                // What it said it had played before it stood still stands: PipeWire's service
                // answers for itself while its graph stands still, ahead of what was heard.
                if (leftUs <= 0) return Room::Late;
            }
            if (interruptible && interrupted_.exchange(false)) return Room::Late;
            if (!Good() || !IterateFor(leftUs)) return Room::Failed;
        }
        return Room::Ready;
    }

    bool Refused() {
        const int error = context_ != nullptr ? pa_context_errno(context_) : PA_ERR_INTERNAL;
        failure_ = {"PulseAudio", {}, OpenFailure::Why::Other, pa_strerror(error)};
        if (const char* server = std::getenv("PULSE_SERVER")) failure_.place = server;
        switch (error) {
            case PA_ERR_CONNECTIONREFUSED:
            case PA_ERR_NOENTITY:
            case PA_ERR_CONNECTIONTERMINATED:
            case PA_ERR_TIMEOUT:
                failure_.why = OpenFailure::Why::NoServer;
                break;
            case PA_ERR_ACCESS:
            case PA_ERR_AUTHKEY:
                failure_.why = OpenFailure::Why::NoAccess;
                break;
            case PA_ERR_NOTSUPPORTED:
            case PA_ERR_INVALID:
                failure_.why = OpenFailure::Why::NotSupported;
                break;
            case PA_ERR_BUSY:
                failure_.why = OpenFailure::Why::Busy;
                break;
            default:
                if (error != PA_ERR_INTERNAL &&
                    pa_context_get_state(context_) != PA_CONTEXT_FAILED) {
                    failure_.why = OpenFailure::Why::Refused;
                }
                break;
        }
        Close();
        return false;
    }
    static void ServerInfo(pa_context*, const pa_server_info* info, void* self) {
        auto* b = static_cast<PulseBackend*>(self);
        if (info == nullptr || info->server_name == nullptr) return;
        b->serverName_ = info->server_name;
        b->onPipeWire_ = std::strstr(info->server_name, "PipeWire") != nullptr;
    }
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
        b->played_ = PlayedFromTiming(t->read_index, t->sink_usec, b->rate_, b->played_);
    }

    static void RanShort(pa_stream*, void* self) {
        ++static_cast<PulseBackend*>(self)->underflows_;
    }

    bool Good() const {
        return PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) &&
               PA_STREAM_IS_GOOD(pa_stream_get_state(stream_));
    }
    bool Iterate(bool block) { return pa_mainloop_iterate(loop_, block ? 1 : 0, nullptr) >= 0; }
    // One iteration that waits at most `timeoutUs` for an event (-1: for ever).
    bool IterateFor(std::int64_t timeoutUs) {
        if (pa_mainloop_prepare(loop_, static_cast<int>(timeoutUs)) < 0) return false;
        if (pa_mainloop_poll(loop_) < 0) return false;
        return pa_mainloop_dispatch(loop_) >= 0;
    }

    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    std::size_t targetBytes_ = 0;
    std::int64_t rate_ = 0;
    pa_operation* asking_ = nullptr;
    std::int64_t played_ = -1;  // PlayedFrames()
    std::int64_t underflows_ = 0;
    std::string serverName_;
    bool onPipeWire_ = false;
    std::int64_t blockFrames_ = 0;  // what the server asks for at a time (the granted minreq)
    std::atomic<bool> interrupted_{false};  // Interrupt() came since the last wait it ended
    OpenFailure failure_;                   // why the last open was refused
};

}  // namespace

std::unique_ptr<AudioBackend> MakePulseBackend() {
    return std::make_unique<PulseBackend>();
}

}  // namespace keylark
