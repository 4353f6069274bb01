// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// One output stream of a sound system: open, write, close. The audio output keeps one open while
// sound plays and feeds it continuously.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "sound/open_failure.h"

namespace keylark {

class AudioBackend {
  public:
    virtual ~AudioBackend() = default;
    // Opens a mono stream of signed 16-bit samples at `sampleRate` [Hz] that holds about
    // `bufferFrames` frames ahead of what is heard. Returns false, quickly and without printing
    // anything, when there is no server or device.
    virtual bool Open(std::int32_t sampleRate, std::int32_t bufferFrames) = 0;
    // Writes the frames; blocks until the stream has taken them all. Returns false when the
    // stream has failed (it is then closed by the caller).
    virtual bool Write(std::span<const std::int16_t> frames) = 0;
    // A stream that can take frames beyond its buffer says so; WriteAhead then waits for room
    // for the first `roomFrames` of `frames`, as Write does for all of them, and hands all of
    // them over at once, so that the server holds the rest whole whatever happens after.
    virtual bool TakesAhead() const { return false; }
    // Such a stream waits here for room for `frames`, so that the caller decides what to write
    // once the server takes it (the writes after it then return at once). Late: no room came
    // within `timeoutUs` (the stream still stands; the caller may wait again).
    enum class Room { Ready, Late, Failed };
    virtual Room WaitForRoom(std::size_t frames, std::int64_t timeoutUs) {
        (void)frames;
        (void)timeoutUs;
        return Room::Ready;
    }
    virtual bool WriteAhead(std::span<const std::int16_t> frames, std::size_t roomFrames) {
        (void)roomFrames;
        return Write(frames);
    }
    // Whether a stream that has stalled may come back catching up with its clock (a sound
    // server; a device written directly plays on from where it stood).
    virtual bool CatchesUp() const { return true; }
    // Whether the server's clock plays on without a stream it does not serve (PipeWire's graph
    // while its PulseAudio service stands still): what it held of the sound being played is cut
    // there, so a stream stalled that long inside a sound is given up and its sounds go to the
    // next one (the sound again whole).
    virtual bool CutsWhenStalled() const { return false; }
    // Whether the stream still stands, asked between the chunks a write handed over ahead (a
    // server that went meanwhile is noticed then, not only at the next write).
    virtual bool Alive() { return true; }
    // The stream position [frames from the open] up to which the server has surely played
    // (what it took from the stream and played out of its device's latency), as last heard of;
    // -1 when the stream cannot tell.
    virtual std::int64_t PlayedFrames() const { return -1; }
    // How often the server has said it ran short of frames for the stream since the open (it
    // played silence in their place); -1 when the stream cannot tell.
    virtual std::int64_t Underflows() const { return -1; }
    // Writes `frames` again from stream position `at` (frames from the open) on, over what was
    // handed over ahead and not yet played.
    virtual bool Rewrite(std::int64_t at, std::span<const std::int16_t> frames) {
        (void)at;
        (void)frames;
        return true;
    }
    // Where the stream stands now, asked of the server (its answer waited for at most
    // `timeoutUs`), in stream positions [frames written from the open on]: the server has taken
    // the stream into its device up to `read`, and that has been heard up to `heard`. What comes
    // after `read` can be written again (Rewrite) without reaching into what the device holds.
    // nullopt when the stream cannot tell, and cannot be written again.
    struct StreamPoint {
        std::int64_t heard = 0;
        std::int64_t read = 0;
    };
    virtual std::optional<StreamPoint> WhereNow(std::int64_t timeoutUs) {
        (void)timeoutUs;
        return std::nullopt;
    }
    // Writes `frames` where the server reads now, for a stream that has run dry: none of them
    // falls where the server has already read on (in silence) since. The stream position goes on
    // from the end of them (the frames the server played meanwhile do not count).
    virtual bool WriteAtReadPoint(std::span<const std::int16_t> frames) { return Write(frames); }
    // Called from another thread, never during Close: a WaitForRoom under way, or else the next
    // one, returns Late at once.
    virtual void Interrupt() {}
    // Closes the stream (what has been written is dropped; callers write trailing silence).
    virtual void Close() = 0;
    virtual std::string Name() const = 0;
    // After a refused open: what was tried and why it was refused.
    virtual OpenFailure Failure() const { return {Name(), {}, OpenFailure::Why::Other, {}}; }
};

using AudioBackendFactory = std::function<std::unique_ptr<AudioBackend>()>;

// The PulseAudio client, which also reaches PipeWire's PulseAudio service.
std::unique_ptr<AudioBackend> MakePulseBackend();
// ALSA's "default" device, with ALSA's error messages to stderr silenced.
std::unique_ptr<AudioBackend> MakeAlsaBackend();

}  // namespace keylark
