// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// A deterministic stand-in for the main window, its timers, the sound and the speech, living on a
// virtual millisecond clock. Blocking waits, tones and speech advance virtual time; timer events
// fall due in virtual time and are delivered only between handlers (steps never nest); queued
// clicks run between steps, before a timer event that is due at the same moment. Everything that
// happens is written to a timeline of (virtual ms, entry) pairs.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "keying/heard_cues.h"
#include "keying/heard_line.h"
#include "keying/heard_panel.h"
#include "keying/playback_clock.h"
#include "keying/playback_sequencer.h"
#include "keying/sequencer_ports.h"
#include "keying/step_rules.h"
#include "keying/text8.h"
#include "keying/timer_rules.h"

namespace keylark::testing {

struct TimelineEntry {
    std::int64_t ms;
    std::string what;
};

class Timeline {
  public:
    void Add(std::int64_t ms, std::string what) { entries_.push_back({ms, std::move(what)}); }
    std::size_t Size() const { return entries_.size(); }
    const std::vector<TimelineEntry>& Entries() const { return entries_; }
    // "ms what" lines of the entries whose first word is one of `kinds` (all when empty).
    std::vector<std::string> Lines(const std::vector<std::string>& kinds = {}) const;
    void Clear() { entries_.clear(); }

  private:
    std::vector<TimelineEntry> entries_;
};

// Virtual milliseconds, and the sound's time line on them: the pacer, the playback clock of the
// timers and a time line without a lead. Every sound and wait is placed at the present and
// blocks until it has been heard, so logical time is virtual time, nothing placed is ever ahead
// of the ear and input comes between steps: a withdrawal is always refused. (The program's own
// time line, with its lead, withdrawal and catch-up, is driven by the window rig in
// tests/sound/window_rig.h.) The display cues of the heard writes run when their sound begins,
// as on the program's time line.
class VirtualClock : public Pacer, public PlaybackClock, public HeardLine {
  public:
    explicit VirtualClock(Timeline& timeline) : timeline_(timeline) {}
    // Virtual time [ms].
    std::int64_t Now() const { return now_; }
    // Time passes (cues that fall due meanwhile run on the way).
    void Advance(std::int64_t ms);
    void Wait(std::int32_t ms) override;
    // Places a sound (or a silence) of `ms` with its timeline entry and blocks for it.
    void Place(const std::string& what, std::int64_t ms);
    std::optional<std::int64_t> NextCue() const { return cues_.Next(); }

    std::int64_t NowUs() override;
    std::int64_t RealDelayUntilUs(std::int64_t logicalUs) override;
    void AdvanceTo(std::int64_t logicalUs) override;

    std::uint64_t Mark() override { return nextSeq_; }
    bool Withdraw(std::uint64_t) override { return false; }
    void WhenHeard(std::function<void()> cue) override;
    void AfterHeard(std::function<void()> cue) override;
    void StepEnded() override { cues_.StepEnded(); }
    void WaitUntilHeard() override;

  private:
    Timeline& timeline_;
    std::int64_t now_ = 0;
    std::int64_t logical_ = 0;  // the end of what has been placed, or of a timer's due time
    std::uint64_t nextSeq_ = 0;
    HeardCues cues_;
};

// One of the window's timers: the program's timer rules, with a countdown on the virtual clock
// that the keyer's event loop ends.
class VirtualTimer : public OneShotTimer, private Countdown {
  public:
    VirtualTimer(std::string name, std::int32_t interval, VirtualClock& clock, StepRules& steps,
                 std::function<void()> handler)
        : name_(std::move(name)), rules_(clock, steps, *this, std::move(handler), interval) {}
    void SetEnabled(bool enabled) override { rules_.SetEnabled(enabled); }
    bool Enabled() const override { return rules_.Enabled(); }
    void SetInterval(std::int32_t ms) override;
    std::int32_t Interval() const override { return rules_.Interval(); }

    const std::string& Name() const { return name_; }
    bool FallsDue() const { return rules_.Counting(); }
    std::int64_t Due() const { return rules_.DueUs() / 1000; }
    std::uint64_t Order() const { return rules_.Order(); }
    void CountdownEnded() { rules_.CountdownEnded(); }

  private:
    void Start(std::int64_t) override {}
    void Stop() override {}
    std::string name_;
    TimerRules rules_;
};

// The practice text box with the change rules the sequencer relies on.
class VirtualTextBox : public PracticeTextBox {
  public:
    explicit VirtualTextBox(Timeline& timeline, VirtualClock& clock)
        : timeline_(timeline), clock_(clock) {}
    std::u32string Text() const override { return text_; }
    const Text8& View() const override;
    void SetText(const std::u32string& text) override;
    void Clear() override {
        text_.clear();
        view_.reset();
    }
    // How many times the 8-bit view has been built.
    mutable int viewsBuilt = 0;
    void SetFontColour(Colour colour) override;
    // A line added at the end (always a change).
    void AppendLine(const std::u32string& line);
    // The user's edit (always a change).
    void UserEdit(const std::u32string& text);

    std::function<void()> onChange;
    Colour FontColour() const { return colour_; }

  private:
    void Changed();
    Timeline& timeline_;
    VirtualClock& clock_;
    std::u32string text_;
    mutable std::optional<Text8> view_;
    Colour colour_ = Colour::WindowText;
};

class FakePanel : public KeyingPanel {
  public:
    FakePanel(Timeline& timeline, VirtualClock& clock) : timeline_(timeline), clock_(clock) {}

    std::string FieldText(Field field) const override { return fields.at(field); }
    bool Checked(Option option) const override { return checks.count(option) && checks.at(option); }
    bool SoundCardSelected() const override { return soundCard; }
    bool SpeakerSelected() const override { return !soundCard; }
    void SetPanel1Colour(Colour colour) override;
    void SetPanel2Colour(Colour colour) override;
    void SetPanel2Caption(const std::u32string& caption) override;
    void SetEdit5(const UiText& text) override;
    void SetEdit6(const UiText& text) override;
    void SetSpeedFieldsEnabled(bool enabled) override;
    void SetRunEnabled(bool enabled) override;

    std::map<Field, std::string> fields{
        {Field::Edit1, "750"}, {Field::Edit2, "12"}, {Field::Edit3, "12"}};
    std::map<Option, bool> checks;
    bool soundCard = true;

    Colour panel1 = Colour::ButtonFace;
    Colour panel2 = Colour::Cream;
    std::u32string panel2Caption;
    std::string edit5, edit6;
    bool fieldsEnabled = true;
    bool runEnabled = false;

  private:
    void Log(const std::string& what);
    Timeline& timeline_;
    VirtualClock& clock_;
};

class FakeNetwork : public NetworkOptions {
  public:
    bool HideMessageChecked() const override { return hideMessage; }
    bool AutoPlayChecked() const override { return autoPlay; }
    bool ReceiverOn() const override { return receiverOn; }
    bool hideMessage = false, autoPlay = false, receiverOn = false;
};

// Dots and dashes as timeline entries of the length and tone the step hands over.
class FakeElementOutput : public ElementOutput {
  public:
    explicit FakeElementOutput(VirtualClock& clock) : clock_(clock) {}
    void PlayDot(std::int32_t toneHz, const KeyingTimings& timings) override;
    void PlayDash(std::int32_t toneHz, const KeyingTimings& timings) override;
    void ElementGap(const KeyingTimings& timings) override;
    // Raised instead of sounding the element with this 1-based number (0: never).
    int failAtElement = 0;
    std::string failure = "'x' 不是有效的整数值";

  private:
    void Element(const char* kind, std::int32_t toneHz, std::int32_t ms);
    VirtualClock& clock_;
    int elements_ = 0;
};

class FakeSpeech : public Speech {
  public:
    explicit FakeSpeech(VirtualClock& clock) : clock_(clock) {}
    void SpeakText(const std::u32string& text) override;
    std::int32_t speakMs = 100;

  private:
    VirtualClock& clock_;
};

// The whole engine on the virtual clock, with an event loop that tests drive. Handlers run
// through the program's step rules; the loop is their host: after a step it handles the actions
// queued up to the present before it lets held timer events go.
class VirtualKeyer : private StepHost {
  public:
    VirtualKeyer();

    Timeline timeline;
    VirtualClock clock{timeline};
    StepRules steps{*this};
    VirtualTimer timer1{"Timer1", 30, clock, steps,
                        [this] { TimerEvent(timer1, &PlaybackSequencer::Timer1Timer); }};
    VirtualTimer timer2{"Timer2", 30, clock, steps,
                        [this] { TimerEvent(timer2, &PlaybackSequencer::Timer2Timer); }};
    VirtualTimer timer3{"Timer3", 60, clock, steps,
                        [this] { TimerEvent(timer3, &PlaybackSequencer::Timer3Timer); }};
    VirtualTimer timer4{"Timer4", 1000, clock, steps,
                        [this] { TimerEvent(timer4, &PlaybackSequencer::Timer4Timer); }};
    VirtualTextBox memo{timeline, clock};
    FakePanel panel{timeline, clock};
    HeardPanel heardPanel{panel, clock, steps};
    FakeNetwork network;
    FakeElementOutput output{clock};
    FakeSpeech speech{clock};
    PlaybackSequencer sequencer;

    // Queues a user action at virtual time `at` (run, pause, stop, clear, an edit, ...); it runs
    // as a step.
    void At(std::int64_t at, std::string label, std::function<void()> action);
    // Queues a change that another thread's work hands to this thread at `at` (a received
    // text); it runs between steps.
    void HandOverAt(std::int64_t at, std::string label, std::function<void()> action);
    // Handles events until virtual time `until` or until nothing more is pending.
    void RunUntil(std::int64_t until);
    // Runs one handler as a step of the window: a failure is shown in the error box and the
    // program goes on. The box stays open for errorBoxMs of virtual time; timers that fall due
    // meanwhile are handed to the step rules (which hold them).
    void Dispatch(const std::string& label, const std::function<void()>& handler);
    // Types a text into the box as the user would (one change).
    void Type(const std::u32string& text);

    std::int64_t errorBoxMs = 0;
    std::vector<std::string> errors;
    // Timers of another keyer on the same step rules and clock, delivered by the same loop.
    std::vector<VirtualTimer*> moreTimers;

  private:
    struct Pending {
        std::int64_t at;
        std::uint64_t order;
        std::string label;
        std::function<void()> action;
        bool handedOver = false;
    };
    void Run(Pending& p);
    void AfterStep() override {}
    void TimerEvent(const VirtualTimer& timer, void (PlaybackSequencer::*handler)());
    void ReportError(const UiText& message) override;
    // The timer whose countdown ends first (ties in arming order), or null.
    VirtualTimer* NextTimer();
    std::vector<Pending> pending_;
    std::uint64_t nextOrder_ = 0;
};

std::string ColourName(Colour colour);

}  // namespace keylark::testing
