#pragma once

// One output stream and the thread that feeds it. The thread opens the stream (the backends in
// order, the first that opens is used), then writes it without pause, one chunk at a time:
// the sounds queued at their stream positions, silence between and around them. It closes the
// stream after a spell with nothing to play, on request once what is queued has been written, or
// when a write fails.
//
// Nothing here waits for the sound server on the caller's behalf: the calls below only take a
// short lock. Destroying the feeder stops its thread if it has ended or can end at once; a
// thread still blocked in the backend (a server that hangs in an open or a write) is left to end
// on its own when the backend returns, with the state it shares kept alive until then.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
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
};

class StreamFeeder {
  public:
    enum class State { Opening, Open, Closed, Failed };
    struct Progress {
        State state = State::Opening;
        std::int64_t taken = 0;      // stream position up to which chunks have been taken
        std::int64_t written = 0;    // stream position up to which the writes have returned
        std::int64_t writtenUs = 0;  // real time of that return (of the open before any write)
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
    void Queue(std::int64_t at, std::vector<std::int16_t> frames);
    // Withdraws the sounds queued from stream position `from` on, unless one of them has begun
    // to be taken (then nothing changes and the answer is false). A withdrawn sound plays as
    // silence, unless it is queued again.
    bool Withdraw(std::int64_t from);
    // Ends the sound being played with a short fade from what has been taken on, and drops
    // what is queued after it.
    void FadeOut(std::int64_t fadeFrames);
    // The stream is in use up to stream position `end` (a sound or a wait ends there); the idle
    // spell before it closes counts from there.
    void UseUntil(std::int64_t end);
    // Closes the stream once what is queued, and the buffer behind it, has been written.
    void RequestClose();
    // The thread has returned from its last call of the backend.
    bool Ended() const;
    // Frames queued and not yet taken [frames].
    std::int64_t QueuedFrames() const;

  private:
    struct Shared;
    static void Run(const std::shared_ptr<Shared>& shared,
                    const std::vector<AudioBackendFactory>& backends);
    // One chunk from the queue; false when the stream is to close now.
    static bool TakeChunkLocked(Shared& s, std::vector<std::int16_t>& chunk);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace keylark
