// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The stream feeder's phases, on the virtual clock: every transition, each made by the device
// doing what a sound server does (refusing, stalling, catching up, cutting, going away), and
// what is heard meanwhile.

#include "sound/stream_feeder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/sound/recording_device.h"
#include "tests/sound/tone_analysis.h"
#include "tests/sound/virtual_time.h"

namespace keylark {
namespace {

using testing::FindTones;
using Frames = std::vector<std::int16_t>;
using P = FeedPhase;

// Joins the phase names with single spaces, so two sequences compare as text and a mismatch prints
// both whole. Order and repeats count: "Playing Stalled Playing" differs from "Playing Stalled" in
// its last step.
std::string Names(const std::vector<FeedPhase>& phases) {
    std::string s;
    for (FeedPhase p : phases) s += std::string(s.empty() ? "" : " ") + FeedPhaseName(p);
    return s;
}

// A stream on the recording device whose rewrites fail (a server that broke the stream).
class RewriteFails final : public AudioBackend {
  public:
    // Takes over the inner stream. Apart from Rewrite() and Name(), the calls go through to it.
    explicit RewriteFails(std::unique_ptr<AudioBackend> inner) : inner_(std::move(inner)) {}
    bool Open(std::int32_t rate, std::int32_t buffer) override {
        return inner_->Open(rate, buffer);
    }
    bool Write(std::span<const std::int16_t> frames) override { return inner_->Write(frames); }
    // TakesAhead(), WaitForRoom(), WriteAhead() and Alive() need forwarding although a backend
    // compiles without them: the base class's own versions would run instead, and the feeder would
    // no longer see the recording device's behaviour.
    bool TakesAhead() const override { return inner_->TakesAhead(); }
    Room WaitForRoom(std::size_t frames, std::int64_t timeoutUs) override {
        return inner_->WaitForRoom(frames, timeoutUs);
    }
    bool WriteAhead(std::span<const std::int16_t> frames, std::size_t room) override {
        return inner_->WriteAhead(frames, room);
    }
    bool Alive() override { return inner_->Alive(); }
    // Fails without reaching the inner stream, so the recording keeps what was written before.
    bool Rewrite(std::int64_t, std::span<const std::int16_t>) override { return false; }
    void Close() override { inner_->Close(); }
    std::string Name() const override { return "rewrite fails"; }

  private:
    std::unique_ptr<AudioBackend> inner_;
};

// A feeder on a virtual clock and a recording device. The members' order matters: the device holds
// on to the clock, and the feeder, declared last, is destroyed first.
struct Fixture {
    VirtualTime time;
    RecordingDevice device{time};
    // The 480 frames, 10 ms at 48 kHz, are the chunk that the hold-back case finds as its shift;
    // the 250'000 us come back in the last case as the limit for giving up a stream.
    StreamFormat format{48000, 480, 1920, 144000, 250'000};
    std::unique_ptr<StreamFeeder> feeder;
    // An empty factory stands for the plain recording device; a case passes its own to wrap it.
    // Device settings that must hold from the opening on are made before this call.
    void Start(AudioBackendFactory factory = {}) {
        feeder = std::make_unique<StreamFeeder>(
            std::vector<AudioBackendFactory>{factory ? factory : device.Factory()}, time, format);
        time.AdvanceUs(0);
    }
    // The position the feeder takes next, a little ahead of now.
    std::int64_t Ahead(std::int64_t frames) { return feeder->Now().taken + frames; }
    // Every sample is 8000, far above the threshold of 100 used with FindTones(), so a tone is
    // found as one run of its exact length even with no gaps joined. The shift is read here, so no
    // time should pass between Ahead() and this call.
    void Tone(std::int64_t at, std::int64_t frames) {
        feeder->Queue(at, Frames(static_cast<std::size_t>(frames), 8000), feeder->Now().shifted);
    }
    std::vector<std::int16_t> Heard() const { return device.AllFrames(); }
    // Lets the thread close its stream and end (it runs on this virtual time).
    ~Fixture() {
        // Runs before the members are destroyed, so the clock and the device still exist while the
        // thread ends. The loop is bounded: 2000 steps of 10 ms are 20 s of virtual time.
        if (!feeder) return;
        feeder->RequestClose();
        for (int i = 0; i < 2000 && !feeder->Ended(); ++i) time.AdvanceUs(10'000);
    }
};

struct Case {
    const char* what;
    std::vector<FeedPhase> phases;  // from the start, as far as the case goes
    // Gets a fresh fixture and must call Start() itself.
    std::function<void(Fixture&)> run;
};

TEST(StreamFeederPhases, EachTransitionComesFromWhatTheDeviceDoes) {
    // 48'000 frames a second make 48 a millisecond. Positions and lengths are in frames, the clock
    // in microseconds: a 50 ms tone is 2400 frames, but takes 50'000 us.
    const std::int64_t ms = 48;  // frames
    const Case cases[] = {
        {"no device opens: refused",
         {P::Starting, P::Opening, P::Failed},
         [](Fixture& f) {
             f.device.SetRefusing(true);
             f.Start();
             f.time.AdvanceUs(10'000);
             ASSERT_EQ(f.feeder->Refusals().size(), 1u);
             EXPECT_EQ(f.feeder->Refusals()[0].system, "recording");
         }},
        {"opened, plays a tone, closes once idle",
         {P::Starting, P::Opening, P::Playing, P::Closed},
         [&](Fixture& f) {
             f.Start();
             f.Tone(f.Ahead(100 * ms), 50 * ms);
             // The tone is over about 150 ms in; the rest of the 4 s is idle time in which the
             // stream must close unasked.
             f.time.AdvanceUs(4'000'000);
             EXPECT_TRUE(f.feeder->Refusals().empty());
             EXPECT_EQ(FindTones(f.Heard(), 48000, 100, 0).size(), 1u);
         }},
        {"closed on request once heard",
         {P::Starting, P::Opening, P::Playing, P::Closed},
         [&](Fixture& f) {
             f.Start();
             f.Tone(f.Ahead(10 * ms), 50 * ms);
             // In use up to 60 ms ahead, which is the tone's end (10 + 50 ms). The close is
             // requested before time moves, yet Playing must still come before Closed.
             f.feeder->UseUntil(f.Ahead(60 * ms), f.feeder->Now().shifted);
             f.feeder->RequestClose();
             f.time.AdvanceUs(300'000);
             EXPECT_TRUE(f.feeder->Ended());
         }},
        {"a stall the server plays on from: stalled, then playing at its pace",
         {P::Starting, P::Opening, P::Playing, P::Stalled, P::Playing},
         [&](Fixture& f) {
             f.Start();
             // The stall runs from 100 to 700 ms. The tone's place is counted in frames taken, so
             // it waits with the server and is still heard whole, well within the 1.5 s.
             f.device.StallAt(f.time.NowUs() + 100'000, 600'000);
             f.Tone(f.Ahead(300 * ms), 50 * ms);  // after the stall's first chunk
             f.time.AdvanceUs(1'500'000);
             const auto tones = FindTones(f.Heard(), 48000, 100, 0);
             ASSERT_EQ(tones.size(), 1u);
             EXPECT_EQ(tones[0].Length(), 50 * ms);
         }},
        {"the first chunk after a stall holds back a sound that begins in it",
         {P::Starting, P::Opening, P::Playing, P::Stalled, P::HoldingBack, P::Playing},
         [&](Fixture& f) {
             f.Start();
             f.device.StallAt(f.time.NowUs() + 100'000, 600'000);
             f.time.AdvanceUs(200'000);  // inside the stall: the feeder waits for room
             // 2 ms are 96 frames, less than a chunk of 480, so the tone begins inside the first
             // chunk taken after the stall. That chunk goes out without it, and the tone follows
             // 480 frames later.
             f.Tone(f.Ahead(2 * ms), 50 * ms);
             f.time.AdvanceUs(1'000'000);
             const auto tones = FindTones(f.Heard(), 48000, 100, 0);
             ASSERT_EQ(tones.size(), 1u);
             EXPECT_EQ(tones[0].Length(), 50 * ms);
             EXPECT_EQ(f.feeder->Now().shifted, 480) << "a chunk later";
         }},
        {"a server that catches up: silence until it takes at its pace",
         {P::Starting, P::Opening, P::Playing, P::Stalled, P::CatchingUp, P::Playing},
         [&](Fixture& f) {
             f.Start();
             // The same stall as before, but the server catches up with its clock. The tone's
             // place at 400 ms lies in the time caught up with, so its full length shows that it
             // was held until then.
             f.device.StallAt(f.time.NowUs() + 100'000, 600'000, true);
             f.Tone(f.Ahead(400 * ms), 50 * ms);
             f.time.AdvanceUs(3'000'000);
             const auto tones = FindTones(f.Heard(), 48000, 100, 0);
             ASSERT_EQ(tones.size(), 1u);
             EXPECT_EQ(tones[0].Length(), 50 * ms) << "played whole once caught up";
         }},
        {"held back, then the server catches up",
         {P::Starting, P::Opening, P::Playing, P::Stalled, P::HoldingBack, P::CatchingUp,
          P::Playing},
         [&](Fixture& f) {
             f.Start();
             f.device.StallAt(f.time.NowUs() + 100'000, 600'000, true);
             f.time.AdvanceUs(200'000);
             f.Tone(f.Ahead(2 * ms), 50 * ms);
             f.time.AdvanceUs(3'000'000);
             const auto tones = FindTones(f.Heard(), 48000, 100, 0);
             ASSERT_EQ(tones.size(), 1u);
             EXPECT_EQ(tones[0].Length(), 50 * ms);
         }},
        {"a fade-out while a tone handed over whole plays: its rest goes again, faded",
         {P::Starting, P::Opening, P::Playing, P::Refading, P::Playing},
         [&](Fixture& f) {
             f.Start();
             f.Tone(f.Ahead(5 * ms), 250 * ms);
             f.time.AdvanceUs(100'000);
             // The tone would last 250 ms; faded over 8 ms from about 100 ms on, it ends far below
             // the 150 ms allowed.
             f.feeder->FadeOut(8 * ms);
             f.time.AdvanceUs(400'000);
             const auto tones = FindTones(f.Heard(), 48000, 100, 0);
             ASSERT_EQ(tones.size(), 1u);
             EXPECT_LT(tones[0].Length(), 150 * ms) << "ended early";
         }},
        {"a rewrite that fails fails the stream",
         {P::Starting, P::Opening, P::Playing, P::Refading, P::Failed},
         [&](Fixture& f) {
             // The same tone and fade as in the case before; just the failing rewrite turns
             // Playing into Failed.
             f.Start([&f] { return std::make_unique<RewriteFails>(f.device.Factory()()); });
             f.Tone(f.Ahead(5 * ms), 250 * ms);
             f.time.AdvanceUs(100'000);
             f.feeder->FadeOut(8 * ms);
             f.time.AdvanceUs(400'000);
         }},
        {"the server goes while it plays: lost",
         {P::Starting, P::Opening, P::Playing, P::Failed},
         [&](Fixture& f) {
             f.Start();
             // The replacement comes after 10 s, long after the case is over. The tone ends no
             // earlier than the kill at 100 ms, so it still counts as unheard.
             f.device.KillAt(f.time.NowUs() + 100'000, f.time.NowUs() + 10'000'000);
             f.Tone(f.Ahead(50 * ms), 50 * ms);
             f.time.AdvanceUs(500'000);
             std::int64_t from = 0;
             const auto unheard = f.feeder->TakeUnheard(from);
             ASSERT_EQ(unheard.size(), 1u) << "the tone it had not played is given back";
         }},
        {"the server goes inside a tone handed over whole: noticed between its chunks",
         {P::Starting, P::Opening, P::Playing, P::Failed},
         [&](Fixture& f) {
             f.Start();
             f.Tone(f.Ahead(5 * ms), 250 * ms);
             f.time.AdvanceUs(60'000);
             f.device.KillAt(f.time.NowUs(), f.time.NowUs() + 10'000'000);
             // 15 ms are a chunk and a half. The tone has nearly 200 ms left, so a loss noticed at
             // its end would come too late.
             f.time.AdvanceUs(15'000);
             EXPECT_TRUE(f.feeder->Ended()) << "within a chunk and a half of the kill";
             std::int64_t from = 0;
             EXPECT_EQ(f.feeder->TakeUnheard(from).size(), 1u) << "the tone, to play again whole";
         }},
        {"a server that cuts what it holds, stalled between sounds: the stream is kept",
         {P::Starting, P::Opening, P::Playing, P::Stalled, P::Playing},
         [&](Fixture& f) {
             f.device.SetCutsWhenStalled(true);
             f.Start();
             // The stall outlasts the 250 ms limit, but the tone is 400 ms ahead: the server cuts
             // silence, and the stream may stay.
             f.device.StallAt(f.time.NowUs() + 100'000, 600'000);
             f.Tone(f.Ahead(400 * ms), 50 * ms);
             f.time.AdvanceUs(1'500'000);
             const auto tones = FindTones(f.Heard(), 48000, 100, 0);
             ASSERT_EQ(tones.size(), 1u);
             EXPECT_EQ(tones[0].Length(), 50 * ms);
         }},
        {"a server that cuts what it holds when it stalls: the stream is given up at the limit",
         {P::Starting, P::Opening, P::Playing, P::Failed},
         [&](Fixture& f) {
             f.device.SetCutsWhenStalled(true);
             f.Start();
             f.Tone(f.Ahead(100 * ms), 600 * ms);                    // taken chunk by chunk
             f.device.StallAt(f.time.NowUs() + 150'000, 3'000'000);  // inside the tone
             // The stall's start, the limit, and two chunks to spare: 420 ms, while the stall
             // would last until 3150 ms.
             f.time.AdvanceUs(150'000 + 250'000 + 20'000);
             EXPECT_TRUE(f.feeder->Ended()) << "within the stall, not at its end";
             std::int64_t from = 0;
             EXPECT_EQ(f.feeder->TakeUnheard(from).size(), 1u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        // A failed ASSERT in a case returns from its lambda alone, so the phases below are still
        // compared.
        c.run(f);
        if (!f.feeder) continue;
        // Read before the fixture's destructor asks for the close, so the phases end where the
        // case left them.
        const std::vector<FeedPhase> seen = f.feeder->Phases();
        EXPECT_EQ(Names(seen), Names(c.phases));
    }
}

}  // namespace
}  // namespace keylark
