// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The keying engine on the ear's time line as the main window runs it, on the program's own
// sound output: the audio output (its time line and its stream feeder) on a recording device in
// virtual time, returning from every sound once it is placed; the step rules on that time line;
// the one-shot timers on its clock; the displays and the practice text's colour written through
// the heard writes. A small event loop stands in for the window's: input lands at chosen real
// times and is handled first after a step, a timer event comes when the clock says its due time
// has been reached (as late as a test asks), the display cues run when due. What is heard is read
// from the recording.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "keying/driven_timer.h"
#include "keying/heard_panel.h"
#include "keying/playback_sequencer.h"
#include "keying/step_rules.h"
#include "sound/audio_output.h"
#include "sound/element_output.h"
#include "sound/tone_synthesis.h"
#include "tests/keying/virtual_harness.h"
#include "tests/sound/recording_device.h"
#include "tests/sound/virtual_time.h"

namespace keylark::testing {

// The main window's panel, each write kept with the real time it ran at [µs from the start].
class TimedPanel final : public FakePanel {
  public:
    TimedPanel(Timeline& timeline, VirtualClock& clock, std::function<std::int64_t()> now)
        : FakePanel(timeline, clock), timeline_(timeline), now_(std::move(now)) {}

    void SetPanel1Colour(Colour c) override {
        Timed([&] { FakePanel::SetPanel1Colour(c); });
    }
    void SetPanel2Colour(Colour c) override {
        Timed([&] { FakePanel::SetPanel2Colour(c); });
    }
    void SetPanel2Caption(const std::u32string& t) override {
        Timed([&] { FakePanel::SetPanel2Caption(t); });
    }
    void SetEdit5(const UiText& t) override {
        Timed([&] { FakePanel::SetEdit5(t); });
    }
    void SetEdit6(const UiText& t) override {
        Timed([&] { FakePanel::SetEdit6(t); });
    }
    void SetSpeedFieldsEnabled(bool on) override {
        Timed([&] { FakePanel::SetSpeedFieldsEnabled(on); });
    }
    void SetRunEnabled(bool on) override {
        Timed([&] { FakePanel::SetRunEnabled(on); });
    }

    struct Written {
        std::int64_t us;
        std::string what;
    };
    std::vector<Written> written;

  private:
    template <typename F>
    void Timed(F&& write) {
        write();
        written.push_back({now_(), timeline_.Entries().back().what});
    }
    Timeline& timeline_;
    std::function<std::int64_t()> now_;
};

// Speech as a sound of its own: 100 ms for every text that is not empty, 2 ms of silence and then
// a 300 Hz square wave.
class ToneSpeech final : public Speech {
  public:
    explicit ToneSpeech(SoundPlayer& player) : player_(player) {}
    void SpeakText(const std::u32string& text) override;
    bool fail = false;  // the speech service fails
    static constexpr std::int32_t kMs = 100;
    static constexpr double kHz = 300;
    static constexpr std::int16_t kLevel = 6000;  // no tone's sample is this
    static constexpr std::int64_t kLeadUs = 2000;

  private:
    SoundPlayer& player_;
};

// Edit8 and the message box of the tone synthesis: 48 kHz (no resampling, so the recording
// holds every tone to the sample), a text that is no number from the `failFromTone`-th tone on.
class CountingToneWindow final : public ToneSynthesisWindow {
  public:
    std::string SampleRateText() const override {
        ++tones;
        return failFromTone > 0 && tones >= failFromTone ? "x" : "48000";
    }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    int failFromTone = 0;
    mutable int tones = 0;
    std::vector<std::string> messages;
};

// A sound found in the recording.
struct HeardSound {
    std::int64_t us;     // when it begins to be heard [µs from the start]
    std::int64_t endUs;  // when it ends
    std::string kind;    // "dot", "dash" or "speak"
};

class WindowRig : private StepHost {
  public:
    WindowRig();
    ~WindowRig() override;

    // Real time from the rig's start [µs].
    std::int64_t Now() { return time.NowUs() - startUs_; }
    // Input that lands at `atUs` (from the start); it runs as the window runs its handler.
    void At(std::int64_t atUs, std::function<void()> input);
    // The window's reactions, as input.
    void Run(std::int64_t atUs) {
        At(atUs, [this] { Step(&PlaybackSequencer::Button1Click); });
    }
    void Handle(std::int64_t atUs, void (PlaybackSequencer::*handler)()) {
        At(atUs,
           [this, handler] { steps.RunHandler([this, handler] { (sequencer.*handler)(); }); });
    }
    // A text another thread hands over (a received message).
    void HandOver(std::int64_t atUs, std::u32string text);
    // The window closes: nothing after the sound being heard (faded).
    void Close(std::int64_t atUs);
    // Types the text into the box at once (before anything is keyed).
    void Type(const std::u32string& text);

    // Handles input, timer events and display cues up to `untilUs` (from the start), or until
    // nothing is left to do and everything placed has been heard.
    void RunUntil(std::int64_t untilUs);
    // The sounds recorded so far, dots told from dashes by the timings of `keyer` (the main
    // window's sequencer when null).
    std::vector<HeardSound> Heard(const PlaybackSequencer* keyer = nullptr) const;

    // How late each timer event runs after its due time in real time [µs] (arming order, due
    // time): the event loop of a busy machine.
    std::function<std::int64_t(std::uint64_t, std::int64_t)> lateness;
    // How late the display cues run after they fall due [µs] (a busy event loop paints late).
    std::int64_t cueLateUs = 0;
    // How long an error box stays open [µs]; timer events that fall due meanwhile are handed to
    // the step rules, which hold them.
    std::int64_t errorBoxUs = 0;
    struct Error {
        std::int64_t us;  // when the box opened
        std::string message;
    };
    std::vector<Error> errors;
    // Timers of another window on the same step rules and sound (a copy round's), delivered by
    // the same loop.
    std::vector<DrivenTimer*> moreTimers;

    VirtualTime time;
    RecordingDevice device{time};

  private:
    AudioOutputOptions Options();

  public:
    AudioOutput audio{Options()};
    StepRules steps{*this};
    Timeline log;  // what the harness's fakes write
    VirtualClock unusedClock{log};
    VirtualTextBox memo{log, unusedClock};
    TimedPanel panel{log, unusedClock, [this] { return Now(); }};
    HeardPanel heardPanel{panel, audio, steps};
    HeardTextBox heardMemo{memo, audio, steps};
    FakeNetwork network;
    CountingToneWindow window;
    KeyingVolume volume;
    ToneSynthesis tone{window, audio};
    DeviceElementOutput output{panel, tone, audio, audio, volume};
    ToneSpeech speech{audio};
    DrivenTimer timer1{audio, steps, [this] { sequencer.Timer1Timer(); }, 30};
    DrivenTimer timer2{audio, steps, [this] { sequencer.Timer2Timer(); }, 30};
    DrivenTimer timer3{audio, steps, [this] { sequencer.Timer3Timer(); }, 60};
    DrivenTimer timer4{audio, steps, [this] { sequencer.Timer4Timer(); }, 1000};
    PlaybackSequencer sequencer;

  private:
    struct Input {
        std::int64_t atUs;
        std::uint64_t order;
        std::function<void()> run;
    };
    void Step(void (PlaybackSequencer::*handler)()) {
        steps.RunStep([this, handler] { (sequencer.*handler)(); });
    }
    void AfterStep() override {}
    void ReportError(const UiText& message) override;
    // The timer whose countdown ends first, of the window's and the others'.
    DrivenTimer* NextTimer();
    // Real time at which the timer's event is delivered [µs, absolute].
    std::int64_t DeliveryUs(DrivenTimer& timer);
    std::vector<Input>::iterator Earliest();
    void RunEvents(std::int64_t untilUs);
    static std::int16_t SpeechLevel();

    std::int64_t startUs_;
    std::int64_t cueRunUs_ = 0;  // when the cues are looked at next [µs, absolute; 0: at once]
    std::vector<Input> inputs_;
    std::uint64_t nextOrder_ = 0;
    // When each timer event (by arming order and due time) is to run [µs, absolute].
    std::map<std::pair<std::uint64_t, std::int64_t>, std::int64_t> late_;
};

}  // namespace keylark::testing
