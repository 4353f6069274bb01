// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The sidetone of the send practice: a stream of its own, opened with a small buffer, on which
// the key is heard as soon as it goes down. Its thread writes the stream a short chunk at a time:
// the tone while the key is down (from the sine's zero at each new mark), else silence; at key-up
// the tone ends with the output's close fade (kCloseFadeMs), so the cut makes no click.
//
// A key change wakes the thread. Where the server tells what is heard now (PulseAudio, PipeWire's
// PulseAudio service), what the thread had handed over ahead for the key as it was is written
// again, shortly after that point on (rewriteLeadUs), as the key now is: the change is heard
// about that much later, not behind the buffer. Elsewhere (ALSA) the key is read at each chunk: a
// change is heard behind the buffer and at most a chunk more. A press and release both between
// two chunks still sound (as a fade). Silent for a while (restUs), the thread stops writing and
// sleeps until the key goes down: an open idle window costs no processor time.
//
// The stream is opened by the thread (the backends in order, the first that opens is used);
// a stream that fails is opened again every 0.3 s. Nothing here waits for the server on the
// caller's behalf: the calls take a short lock. The stream is given back (closed) when the
// sidetone is destroyed; a thread that a server still holds is left to end on its own.

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "sound/audio_backend.h"
#include "sound/time_source.h"

namespace keylark {

struct SidetoneOptions {
    // Tried in order at each open; the first that opens is used.
    std::vector<AudioBackendFactory> backends;
    // Real time; SteadyTime() when null.
    TimeSource* time = nullptr;
    std::int32_t rate = 48000;  // [Hz]
    // What is written at a time, and the buffer asked of the server: a key-down that finds the
    // stream at rest (see restUs) is heard at once, one that finds it playing after the buffer
    // and at most a chunk more; a key-up after the buffer. A chunk is a quarter of the buffer, the
    // part the server asks for at a time (with half of it, PulseAudio never started the stream).
    // 10.7 ms: with 2.7 ms and 5.3 ms, a busy machine (load 6 on 15 cores) left the stream dry
    // inside a tone now and then, a gap of the buffer's length (bench/send/run.sh).
    std::int32_t chunkFrames = 128;
    std::int32_t bufferFrames = 512;
    // Silent for this long, the thread stops writing until the key goes down again: the stream
    // runs dry (the server plays silence) and takes the next tone at once. Shorter than the space
    // between two elements up to 20 wpm, so that most marks begin on a stream at rest.
    std::int64_t restUs = 60'000;
    // At a key change, what was handed over ahead is written again from this long after the
    // point heard now: the time the rewrite takes to reach the server and its device.
    std::int64_t rewriteLeadUs = 2'000;
    // A stream that has run dry is taken again from where the server reads, and the first of
    // what comes then is lost where its device has already played silence: a mark after rest
    // begins after at least this much silence, more where the server says its device holds more
    // (PulseAudio's null sink lost up to 3 ms of it, bench/send/run.sh).
    std::int64_t drySilenceUs = 5'000;
    // How long the server's answer to where it is heard now is waited for; without one, the
    // change is heard behind the buffer.
    std::int64_t answerUs = 3'000;
};

// Pulse first, then ALSA, steady time.
SidetoneOptions DefaultSidetoneOptions();

class Sidetone {
  public:
    explicit Sidetone(SidetoneOptions options);
    ~Sidetone();
    Sidetone(const Sidetone&) = delete;
    Sidetone& operator=(const Sidetone&) = delete;

    // The tone [Hz] and the volume as the main window sets it (0 to 127).
    void SetTone(std::int32_t frequencyHz, std::int32_t volume);
    void KeyDown();
    void KeyUp();

    enum class State { Opening, Open, Failed };
    State StreamState() const;
    // Why the backends were refused at the last open that failed (empty while one is open).
    std::vector<OpenFailure> Refusals() const;
    // Asks the thread to close the stream and end (the destructor does too); the thread ends
    // after its current write.
    void Close();
    bool Ended() const;

  private:
    struct Shared;
    static void Run(const std::shared_ptr<Shared>& shared);
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace keylark
