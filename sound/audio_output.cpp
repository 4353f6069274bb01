// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "sound/audio_output.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "sound/resample.h"
#include "sound/stream_lengths.h"
#include "sound/stream_log.h"

namespace keylark {
namespace {

// How often the caller looks whether a stream that is opening has come [µs].
constexpr std::int64_t kOpeningLookUs = 5'000;
constexpr std::int64_t kOpenWaitLookUs = 1'000;
constexpr std::int64_t kReleaseLookUs = 2'000;
// How often a lost server is looked for again [µs], and the silence on its successor's stream
// before the sounds it takes over [frames at 48 kHz: 60 ms].
constexpr std::int64_t kLostRetryUs = 300'000;
constexpr std::int64_t kTakeOverLeadFrames = 2880;

}  // namespace

AudioOutputOptions DefaultAudioOptions() {
    AudioOutputOptions options;
    options.backends = {MakePulseBackend, MakeAlsaBackend};
    // A measurement beside a recording: what the streams were given, logged.
    if (const char* dir = std::getenv("KEYLARK_STREAM_LOG"); dir != nullptr && *dir != '\0') {
        options.backends = LoggedBackends(std::move(options.backends), dir);
    }
    return options;
}

AudioOutput::AudioOutput() : AudioOutput(DefaultAudioOptions()) {}

AudioOutput::AudioOutput(AudioOutputOptions options)
    : options_(std::move(options)),
      time_(options_.time ? *options_.time : SteadyTime()),
      line_(TimeLineFormat{options_.streamRate, options_.chunkFrames, options_.bufferFrames,
                           options_.leadFrames, options_.slackFrames},
            time_.NowUs()),
      converter_(options_.streamRate) {
    options_.chunkFrames = line_.Format().chunkFrames;
    options_.bufferFrames = line_.Format().bufferFrames;
}

AudioOutput::~AudioOutput() {
    Release();
}

void AudioOutput::DropStream(std::int64_t atUs) {
    if (view_.open) line_.StreamClosed(view_, atUs);
    view_ = StreamView{};
    feeder_.reset();
    lost_ = false;
    carried_.clear();
}

void AudioOutput::Refresh(std::int64_t nowUs) {
    if (lost_ && !feeder_ && nowUs >= retryUs_) {
        // Another server may be there by now.
        retryUs_ = nowUs + kLostRetryUs;
        StartFeeder();
    }
    if (!feeder_) return;
    const StreamFeeder::Progress p = feeder_->Now();
    switch (p.state) {
        case StreamFeeder::State::Opening:
            return;
        case StreamFeeder::State::Open: {
            const StreamView seen{true, p.written, p.writtenUs};
            if (lost_) {
                TakeOver(p);
                return;
            }
            if (!view_.open) {
                shiftSeen_ = p.shifted;
                line_.StreamOpened(seen, nowUs);
                // Sound plays: a failure after this is told again.
                failureTold_ = false;
                failure_.clear();
            }
            if (p.shifted != shiftSeen_) {
                line_.StreamShifted(p.shiftFrom, p.shifted - shiftSeen_);
                shiftSeen_ = p.shifted;
            }
            view_ = seen;
            return;
        }
        case StreamFeeder::State::Failed:
            if (lost_) {
                NoteRefused();
                feeder_.reset();  // still no server: tried again later
                return;
            }
            if (view_.open) {
                // The server has gone while the stream played (killed, restarted): what it may
                // not have played waits for the next server, and the time line waits with it.
                if (p.shifted != shiftSeen_) {
                    line_.StreamShifted(p.shiftFrom, p.shifted - shiftSeen_);
                    shiftSeen_ = p.shifted;
                }
                carried_ = feeder_->TakeUnheard(carriedFrom_);
                lost_ = true;
                retryUs_ = nowUs;
                feeder_.reset();
                return;
            }
            failed_ = true;
            NoteRefused();
            [[fallthrough]];
        case StreamFeeder::State::Closed:
            // The clock goes on from the stream's last write, where it closed.
            if (view_.open) view_ = StreamView{true, p.written, p.writtenUs};
            DropStream(view_.open ? p.writtenUs : nowUs);
            return;
    }
}

void AudioOutput::StartFeeder() {
    feeder_ = std::make_unique<StreamFeeder>(
        options_.backends, time_,
        StreamFormat{options_.streamRate, options_.chunkFrames, options_.bufferFrames,
                     options_.idleCloseFrames, options_.stallUs});
}

void AudioOutput::TakeOver(const StreamFeeder::Progress& p) {
    // The sounds not heard go on the new stream after a short silence, in their rhythm; the
    // time line moves with them, so that keying goes on from there, late and whole.
    const std::int64_t start = p.taken + kTakeOverLeadFrames;
    const std::int64_t shift = start - carriedFrom_;
    line_.StreamReplaced(carriedFrom_, shift);
    std::int64_t end = start;
    for (StreamFeeder::Sound& sound : carried_) {
        end = std::max(end, sound.at + shift + static_cast<std::int64_t>(sound.frames.size()));
        feeder_->Queue(sound.at + shift, std::move(sound.frames), p.shifted);
    }
    feeder_->UseUntil(end, p.shifted);
    carried_.clear();
    lost_ = false;
    shiftSeen_ = p.shifted;
    view_ = StreamView{true, p.written, p.writtenUs};
}

void AudioOutput::EnsureStream() {
    if (feeder_ || failed_ || lost_) return;
    StartFeeder();
    const std::int64_t deadline = time_.NowUs() + options_.openWaitUs;
    time_.SleepUntilUs(time_.NowUs());  // lets the feeder run (a virtual time waits for it)
    for (;;) {
        const std::int64_t nowUs = time_.NowUs();
        if (feeder_->Now().state != StreamFeeder::State::Opening || nowUs >= deadline) break;
        time_.SleepUntilUs(std::min(deadline, nowUs + kOpenWaitLookUs));
    }
    Refresh(time_.NowUs());
}

std::int64_t AudioOutput::RunCues() {
    for (;;) {
        const std::int64_t nowUs = time_.NowUs();
        Refresh(nowUs);
        std::function<void()> cue = line_.TakeDueCue(view_, nowUs);
        if (!cue) return line_.NextCueUs(view_, nowUs);
        cue();
    }
}

void AudioOutput::WaitUntilLogical(std::int64_t logicalEnd) {
    for (;;) {
        // Displays that belong with what is being heard now are painted on the way.
        const std::int64_t cueUs = RunCues();
        const std::int64_t nowUs = time_.NowUs();
        if (line_.RealNow(view_, nowUs) >= logicalEnd) return;
        std::int64_t wakeUs = line_.WakeUs(view_, logicalEnd, false, nowUs);
        if (cueUs >= 0) wakeUs = std::min(wakeUs, cueUs);
        // A stream that is still opening may come at any time.
        if (feeder_ && !view_.open) wakeUs = std::min(wakeUs, nowUs + kOpeningLookUs);
        time_.SleepUntilUs(std::max(wakeUs, nowUs + 1));
    }
}

void AudioOutput::PlaceAndWait(std::int64_t frames, const FramesMaker& make) {
    if (frames <= 0) return;
    const std::int64_t length = SoundTimeLineFrames(frames, options_.streamRate);

    Refresh(time_.NowUs());
    EnsureStream();
    if (lost_) {
        // Waits for the next server with the sounds not heard.
        const std::int64_t at = line_.Place(view_, length, 0, time_.NowUs(), bool(make));
        if (make) carried_.push_back({at, make()});
        if (blocking_) WaitUntilLogical(line_.LogicalNow(view_, time_.NowUs()));
        return;
    }
    if (make && !feeder_) return;  // no device: at once
    // The place is taken first, the sound made after: the time the conversion takes is not
    // lateness of the caller.
    std::int64_t taken = 0;
    if (feeder_) {
        const StreamFeeder::Progress p = feeder_->Now();
        taken = p.taken - (p.shifted - shiftSeen_);
    }
    const std::int64_t at = line_.Place(view_, length, taken, time_.NowUs(), bool(make));
    if (view_.open) {
        if (make) feeder_->Queue(at, make(), shiftSeen_);
        feeder_->UseUntil(at + length, shiftSeen_);
    }
    if (blocking_) WaitUntilLogical(line_.LogicalNow(view_, time_.NowUs()));
}

void AudioOutput::PlayWaveImage(std::span<const std::uint8_t> image) {
    if (const std::optional<PcmBlock> block = PlayableImage(image)) PlayPcm(*block);
}

void AudioOutput::PlayPcm(const PcmBlock& block) {
    if (OpenFailed()) return;  // no device: not even the conversion
    if (block.sampleRate <= 0 || (block.bitsPerSample != 8 && block.bitsPerSample != 16)) return;
    const auto samples = static_cast<std::int64_t>(block.bytes.size()) / (block.bitsPerSample / 8);
    PlaceAndWait(StreamFrameCount(samples, block.sampleRate, options_.streamRate),
                 [&] { return converter_.Convert(block); });
}

void AudioOutput::PlayFrames(std::span<const std::int16_t> frames) {
    PlaceAndWait(static_cast<std::int64_t>(frames.size()),
                 [&] { return std::vector<std::int16_t>(frames.begin(), frames.end()); });
}

void AudioOutput::Wait(std::int32_t ms) {
    PlaceAndWait(WaitFrames(ms, options_.streamRate), {});
}

std::int64_t AudioOutput::NowUs() {
    const std::int64_t nowUs = time_.NowUs();
    Refresh(nowUs);
    return line_.FramesToUs(line_.LogicalNow(view_, nowUs));
}

std::int64_t AudioOutput::RealDelayUntilUs(std::int64_t logicalUs) {
    const std::int64_t nowUs = time_.NowUs();
    Refresh(nowUs);
    const std::int64_t ahead = line_.UsToFrames(logicalUs) - line_.RealNow(view_, nowUs);
    return ahead > 0 ? line_.FramesToUs(ahead) : 0;
}

void AudioOutput::AdvanceTo(std::int64_t logicalUs) {
    Refresh(time_.NowUs());
    line_.AdvanceTo(line_.UsToFrames(logicalUs));
}

std::uint64_t AudioOutput::Mark() {
    Refresh(time_.NowUs());
    return line_.Mark();
}

bool AudioOutput::Withdraw(std::uint64_t mark) {
    const std::int64_t nowUs = time_.NowUs();
    Refresh(nowUs);
    const std::optional<std::int64_t> from = line_.WithdrawalFrom(mark, view_, nowUs);
    if (!from) return false;
    if (lost_) {
        std::erase_if(carried_,
                      [&](const StreamFeeder::Sound& sound) { return sound.at >= *from; });
        line_.Withdrawn(mark);
        return true;
    }
    // The feeder decides under its lock, so a sound is never both taken and withdrawn.
    if (*from >= 0 && (!feeder_ || !feeder_->Withdraw(*from, shiftSeen_))) return false;
    line_.Withdrawn(mark);
    return true;
}

void AudioOutput::WhenHeard(std::function<void()> cue) {
    const std::int64_t nowUs = time_.NowUs();
    Refresh(nowUs);
    line_.AddCue(view_, nowUs, std::move(cue));
    RunCues();
}

void AudioOutput::AfterHeard(std::function<void()> cue) {
    if (!line_.AddCueBehind(cue)) {
        cue();
        return;
    }
    RunCues();
}

void AudioOutput::WaitUntilHeard() {
    line_.StepEnded();
    for (;;) {
        const std::int64_t nextUs = RunCues();
        const std::int64_t nowUs = time_.NowUs();
        // What has been placed, not logical now caught up with real time: an idle caller has
        // nothing left to hear.
        const std::int64_t logical = line_.PlacedEnd();
        if (line_.HeardNow(view_, nowUs) >= logical) return;
        // A server that has stalled (or gone) does not hold the caller: what comes next, a
        // message box, comes now.
        if (view_.open && nowUs - view_.writtenUs >= options_.stallUs) return;
        std::int64_t wakeUs = line_.WakeUs(view_, logical, true, nowUs);
        if (nextUs >= 0) wakeUs = std::min(wakeUs, nextUs);
        time_.SleepUntilUs(std::max(wakeUs, nowUs + 1));
    }
}

void AudioOutput::FadeOut() {
    carried_.clear();
    if (feeder_ && !lost_)
        feeder_->FadeOut(std::int64_t{kCloseFadeMs} * options_.streamRate / 1000);
}

std::int64_t AudioOutput::RunDueCues() {
    const std::int64_t nextUs = RunCues();
    if (nextUs < 0) return -1;
    return std::max<std::int64_t>(nextUs - time_.NowUs(), 1);
}

void AudioOutput::RetryAfterFailure() {
    failed_ = false;
}

void AudioOutput::NoteRefused() {
    if (failureTold_ || !feeder_) return;
    failure_ = feeder_->Refusals();
    if (failure_.empty()) failure_.push_back({"?", {}, OpenFailure::Why::Other, {}});
}

std::vector<OpenFailure> AudioOutput::TakeFailure() {
    Refresh(time_.NowUs());
    if (failureTold_ || failure_.empty()) return {};
    failureTold_ = true;
    return std::exchange(failure_, {});
}

void AudioOutput::Release() {
    if (!feeder_) return;
    feeder_->RequestClose();
    const std::int64_t deadline = time_.NowUs() + options_.releaseWaitUs;
    for (;;) {
        const std::int64_t nowUs = time_.NowUs();
        Refresh(nowUs);
        if (!feeder_ || nowUs >= deadline) break;
        // Nothing to play out from a stream that is still opening or has stalled.
        if (!view_.open || nowUs - view_.writtenUs >= options_.stallUs) break;
        time_.SleepUntilUs(std::min(deadline, nowUs + kReleaseLookUs));
    }
    // Still there: a server that holds the stream. It is left behind.
    if (feeder_) DropStream(time_.NowUs());
}

bool AudioOutput::StreamOpen() {
    Refresh(time_.NowUs());
    return view_.open;
}

bool AudioOutput::OpenFailed() {
    Refresh(time_.NowUs());
    return failed_;
}

std::int64_t AudioOutput::QueuedFrames() const {
    std::int64_t n = feeder_ && !lost_ ? feeder_->QueuedFrames() : 0;
    for (const StreamFeeder::Sound& sound : carried_) {
        n += static_cast<std::int64_t>(sound.frames.size());
    }
    return n;
}

}  // namespace keylark
