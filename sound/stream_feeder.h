// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// One output stream and the thread that feeds it. The thread opens the stream (the backends in
// order, the first that opens is used), then writes it without pause, one chunk at a time:
// the sounds queued at their stream positions, silence between and around them. It closes the
// stream after a spell with nothing to play, on request once what is queued has been written, or
// when a write fails.
//
// On a stream that takes frames ahead (the PulseAudio stream), the feeder waits for room before
// it makes a chunk, and a short tone goes whole with the chunk it begins in, up to its last
// frame: the server holds all of it, so a server that stops while it plays it plays it whole when
// it resumes, and the rest of the chunk it ends in goes as a chunk of its own, so that a sound
// placed right behind it begins at its place.
//
// A server that has stalled (room, or a write, held for the stall limit) resumes in one of two
// ways. It plays on from where it stood, nothing lost: the feeder goes on with the queue. Or it
// catches up with its own clock, taking samples faster than it plays them and filling the gaps
// with silence, which would chop whatever it is given then. The chunk after the stall tells
// which (a server that plays on makes the next chunk wait for room): a sound that would begin in
// it waits a chunk, silence goes instead. After a catch-up the feeder writes silence until the
// server takes samples at its pace again, and then goes on with the queue from the first sound
// not yet whole on the stream (one begun before the stall is played again from its start): the
// queue moves later by what was put in (Progress::shifted). Until then the progress it reports
// stands where the stall began.
//
// Positions in the calls below are given as the caller computed them, with the shift it knew
// (`shifted`, from Now()); the feeder moves them by what has been put in since.
//
// Nothing here waits for the sound server on the caller's behalf: the calls below only take a
// short lock. Destroying the feeder stops its thread if it has ended or can end at once; a
// thread still blocked in the backend (a server that hangs in an open or a write) is left to end
// on its own when the backend returns, with the state it shares kept alive until then.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sound/audio_backend.h"
#include "sound/time_source.h"

namespace keylark {

struct StreamFormat {
    std::int32_t rate = 48000;              // [Hz]
    std::int32_t chunkFrames = 480;         // what one write takes
    std::int32_t bufferFrames = 960;        // the stream's buffer, asked of the backend
    std::int64_t idleCloseFrames = 144000;  // nothing played for this long closes the stream
    std::int64_t stallUs = 250'000;         // a write held this long: the server has stalled
    // On a stream that takes frames ahead, a tone up to this long (300 ms) is handed over whole
    // with the chunk it begins in.
    std::int64_t aheadFrames = 14400;
};

// What the feeder is doing. Its transitions are all made in one place (StreamFeeder::Go), on
// the events below; an event that does not apply to the phase it comes in changes nothing.
enum class FeedPhase {
    Starting,     // the thread has not yet told the time source that it runs
    Opening,      // the backends are tried in order
    Playing,      // the queue goes out at the server's pace
    Stalled,      // a chunk waited for the stall limit: the next one tells how the server resumed
    HoldingBack,  // that chunk held back a sound that would have begun in it
    CatchingUp,   // the server catches up with its clock: silence until it takes at its pace
    Refading,     // a fade-out came while chunks handed over ahead play: their rest goes again
    Closed,       // the stream was closed (nothing to play, asked to, or the owner went)
    Failed,       // no backend opened, or the stream failed
};
enum class FeedEvent {
    ThreadRuns,   // Starting: Opening
    Opened,       // Opening: Playing
    Refused,      // Opening: Failed (no backend opened)
    HeldLong,     // Playing: Stalled (a chunk waited for the stall limit)
    HeldBack,     // Stalled: HoldingBack (the first chunk after it held back a sound)
    TakenAtOnce,  // Stalled, HoldingBack: CatchingUp (the next chunk was taken at once)
    TakenAtPace,  // Stalled, HoldingBack: Playing (it waited for room: the server plays on)
    CaughtUp,     // CatchingUp: Playing
    FadedAhead,   // Playing: Refading
    Rewritten,    // Refading: Playing
    Lost,         // any phase with a stream: Failed (a write failed, or the server cut it)
    Ended,        // any phase with a stream: Closed
};
// The phase an event leads to from `from` (`from` itself when it does not apply).
FeedPhase NextFeedPhase(FeedPhase from, FeedEvent event);
const char* FeedPhaseName(FeedPhase phase);

class StreamFeeder {
  public:
    enum class State { Opening, Open, Closed, Failed };
    struct Progress {
        State state = State::Opening;
        FeedPhase phase = FeedPhase::Starting;
        std::int64_t taken = 0;      // stream position up to which chunks have been taken
        std::int64_t written = 0;    // stream position up to which the writes have returned
        std::int64_t writtenUs = 0;  // real time of that return (of the open before any write)
        std::int64_t shifted = 0;    // frames the queue was moved later by, after stalls
        std::int64_t shiftFrom = 0;  // the stream position the last move began at, before it
    };

    // Starts the thread, which opens the stream at once. Positions count frames from the open.
    StreamFeeder(std::vector<AudioBackendFactory> backends, TimeSource& time, StreamFormat format);
    ~StreamFeeder();
    StreamFeeder(const StreamFeeder&) = delete;
    StreamFeeder& operator=(const StreamFeeder&) = delete;

    Progress Now() const;
    // Queues `frames` at stream position `at` (not before Now().taken; earlier frames are cut
    // off). A sound queued again where it was withdrawn, the same and not yet begun, is simply
    // put back.
    void Queue(std::int64_t at, std::vector<std::int16_t> frames, std::int64_t shifted = 0);
    // Withdraws the sounds queued from stream position `from` on, unless one of them has begun
    // to be taken (then nothing changes and the answer is false). A withdrawn sound plays as
    // silence, unless it is queued again.
    bool Withdraw(std::int64_t from, std::int64_t shifted = 0);
    // Ends the sound being played with a short fade from what has been taken on, and drops
    // what is queued after it.
    void FadeOut(std::int64_t fadeFrames);
    // The stream is in use up to stream position `end` (a sound or a wait ends there); the idle
    // spell before it closes counts from there.
    void UseUntil(std::int64_t end, std::int64_t shifted = 0);
    // Closes the stream once what is queued, and the buffer behind it, has been written.
    void RequestClose();
    // The thread has returned from its last call of the backend.
    bool Ended() const;
    // Frames queued and not yet taken [frames].
    std::int64_t QueuedFrames() const;
    // A stream that has failed (its server gone): the sounds that may not have been heard, in
    // stream order, at their positions (with the shift of Now()); `from` becomes the position
    // from which on nothing was heard (the start of a sound begun before, if one was).
    struct Sound {
        std::int64_t at;
        std::vector<std::int16_t> frames;
    };
    std::vector<Sound> TakeUnheard(std::int64_t& from);
    // The phases the feeder has been in, in order (the last 64).
    std::vector<FeedPhase> Phases() const;
    // The backends tried at the open and why each was refused (empty when one opened).
    std::vector<OpenFailure> Refusals() const;

  private:
    struct Shared;
    // The one place where the phase changes: the transition and what goes with it.
    static void Go(Shared& s, FeedEvent event);
    static void Run(const std::shared_ptr<Shared>& shared,
                    const std::vector<AudioBackendFactory>& backends);
    // The next chunk from the queue (or several, a short tone whole); false when the stream is
    // to close now.
    static bool TakeChunkLocked(Shared& s, std::vector<std::int16_t>& chunk);
    // A device that takes the writes as fast as they come (a null or file device) is written at
    // the pace of real time: never more than its buffer ahead of where the last write that it
    // held, or the open, stood.
    static void PaceLocked(Shared& s, std::unique_lock<std::mutex>& lock);
    // A sound was sounding, or about to, where the server last said it had played.
    static bool SoundingLocked(const Shared& s);
    // The stream has taken the next chunk after `heldUs` (from `sinceUs` on): notes a stall,
    // how the server resumed, or the end of the catch-up after one.
    static void WaitedLocked(Shared& s, std::int64_t sinceUs, std::int64_t heldUs);
    // Moves the sounds from stream position `from` on to where the feeder stands.
    static void ShiftLocked(Shared& s, std::int64_t from);
    // Copies the queued sounds from stream position `from` on into `frames` (silence between).
    static void FillLocked(const Shared& s, std::int64_t from, std::vector<std::int16_t>& frames);
    // Closing, and every sound has been heard.
    static bool HeardOutLocked(const Shared& s);
    // What was handed over up to stream position `to` with the first chunk's frames, written at
    // `sinceUs`, counts as written a chunk at a time, at the pace the server plays it; a fade-out
    // meanwhile is written over it. False when the stream has gone.
    static bool PlayOutAhead(Shared& s, AudioBackend& backend, std::unique_lock<std::mutex>& lock,
                             std::int64_t to, std::int64_t sinceUs);
    // The end of the chunk that stream position `at` falls in: chunks lie end to end from the
    // open on.
    static std::int64_t ChunkEnd(const StreamFormat& f, std::int64_t at) {
        return (at / f.chunkFrames + 1) * f.chunkFrames;
    }
    // Where the queue's positions stand for the caller: taken, as the progress reports it.
    static std::int64_t TakenLocked(const Shared& s);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace keylark
