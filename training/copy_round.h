// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// A copy round keyed by the practice window's own engine: the playback sequencer over the round's
// groups instead of the practice text, read with the main window's speed, spacing, frequency and
// device and sounded through the element output and sound the caller lends it (the keying
// session's, on its step rules and time line). Nothing is spoken, nothing repeats, the character
// being sent is shown nowhere; the round's own display is its progress. Plain C++: the window and
// the tests on the virtual clock drive the same code.
//
// On the ear's time line, as the main window's playback: the round's steps are computed ahead of
// the ear, and input withdraws those not yet heard. So the sequencer's state and the round's own
// are registered with the step rules, and whatever the round shows (its progress, its end, the
// main window's speed fields it locks) is written when the sound it goes with is heard. A stop
// therefore ends the round where the ear is: the character being heard completes, nothing after
// it is heard, and the round is what was heard.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "keying/heard_line.h"
#include "keying/heard_panel.h"
#include "keying/null_ports.h"
#include "keying/playback_clock.h"
#include "keying/playback_sequencer.h"
#include "keying/sequencer_ports.h"
#include "keying/step_rules.h"
#include "keying/text8.h"
#include "training/round_timing.h"

namespace keylark {

class CopyRound : public StepState {
  public:
    // `keyed` characters have been started (0 during the lead-in), the last of them `elapsedUs`
    // after the first on the time line.
    using Progress = std::function<void(std::int32_t keyed, std::int64_t elapsedUs)>;
    // What a round keyed (all of its groups unless it was stopped) and its time on the time line.
    struct Keyed {
        std::u32string text;
        KeyedTiming timing;
    };
    // The round is over.
    using Ended = std::function<void(const Keyed& keyed)>;

    // `settings`: the main window's panel on the ear's time line (its HeardPanel), whose fields
    // and device the round reads and whose speed fields it locks while it plays, as the main
    // window's own playback does. `steps`, `line` and `clock`: the step rules and the time line
    // the round's timers and sound share with the main window. `progress` and `ended` are called
    // when what they report is heard.
    CopyRound(KeyingPanel& settings, StepRules& steps, HeardLine& line, PlaybackClock& clock,
              Progress progress, Ended ended);
    // Takes the round's state and its sequencer's back from the step rules; the progress and the
    // end it was still to report are dropped (what it writes to the main window is not).
    ~CopyRound() override;
    CopyRound(const CopyRound&) = delete;
    CopyRound& operator=(const CopyRound&) = delete;

    // The round's own state as it is now, to be put back when a step is withdrawn.
    std::function<void()> Save() override;

    // The sequencer's ports: the round's text and panel with the caller's timers, element output
    // and pacer (the last two measured on the way). The timers' events go to the Timer handlers
    // below.
    SequencerPorts Ports(OneShotTimer& step, OneShotTimer& reset, OneShotTimer& repeat,
                         OneShotTimer& autoPlay, ElementOutput& output, Pacer& pacer);
    // The sequencer built over Ports(); the round keys through it and registers its state with
    // the step rules.
    void Bind(PlaybackSequencer& sequencer);

    // Keys the groups from a lead-in of one character gap, as a fresh run of the practice text,
    // up to the end of the group at which `lengthUs` have passed on the time line since the
    // first character began (the group whose end is nearest to it), or all of them when they
    // are keyed sooner or `lengthUs` is 0.
    void Start(const std::u32string& groups, std::int64_t lengthUs = 0);
    // Ends the round where the ear is (run as input, after the rules have withdrawn the steps
    // not yet heard): what has been keyed so far is the round.
    void Stop();
    bool Playing() const { return playing_; }
    // The speed and spacing the next Start keys at [wpm, a whole number as a field holds it],
    // instead of the main window's fields; empty: the fields' (a round of items keys each item at
    // a speed of its own).
    void SetSpeed(std::string wpm) { speed_ = std::move(wpm); }
    const std::u32string& Groups() const { return text_.Text32(); }

    void Timer1Timer();
    void Timer2Timer();  // the display reset after the last character: the round is over
    void Timer3Timer();
    void Timer4Timer();

  private:
    // The round's groups as the sequencer reads them. Changes raise nothing: the round's text
    // changes only when a round starts.
    class RoundText : public PracticeTextBox {
      public:
        std::u32string Text() const override { return text_; }
        const Text8& View() const override { return view_; }
        void SetText(const std::u32string& text) override;
        void Clear() override { SetText({}); }
        void SetFontColour(Colour) override {}
        const std::u32string& Text32() const { return text_; }

      private:
        std::u32string text_;
        Text8 view_;
    };

    // The main window's settings, the round's progress, no options and no other displays.
    class RoundPanel : public BlindPanel {
      public:
        RoundPanel(CopyRound& round, KeyingPanel& settings) : round_(round), settings_(settings) {}
        std::string FieldText(Field field) const override {
            if (field != Field::Edit1 && !round_.speed_.empty()) return round_.speed_;
            return settings_.FieldText(field);
        }
        bool Checked(Option) const override { return false; }
        bool SoundCardSelected() const override { return settings_.SoundCardSelected(); }
        bool SpeakerSelected() const override { return settings_.SpeakerSelected(); }
        void SetEdit6(const UiText& text) override;
        void SetSpeedFieldsEnabled(bool enabled) override {
            settings_.SetSpeedFieldsEnabled(enabled);
        }

      private:
        CopyRound& round_;
        KeyingPanel& settings_;
    };

    // The caller's element output and pacer, with the time line read around every call.
    class MeasuredOutput : public ElementOutput {
      public:
        explicit MeasuredOutput(CopyRound& round) : round_(round) {}
        void PlayDot(std::int32_t toneHz, const KeyingTimings& timings) override;
        void PlayDash(std::int32_t toneHz, const KeyingTimings& timings) override;
        void ElementGap(const KeyingTimings& timings) override;
        ElementOutput* inner = nullptr;

      private:
        template <typename F>
        void Measured(F&& element);
        CopyRound& round_;
    };
    class MeasuredPacer : public Pacer {
      public:
        explicit MeasuredPacer(CopyRound& round) : round_(round) {}
        void Wait(std::int32_t ms) override;
        Pacer* inner = nullptr;

      private:
        CopyRound& round_;
    };

    // A step of the round begins (its progress is written): noted on the time line, and the
    // round ends after it when it is the blank that ends the group nearest to the round's length.
    void StepBegins();
    // The sound of the step at the sequencer's position has reached the time line's present.
    void SoundEnds();
    KeyedTiming TimingOf(std::size_t keyed) const;
    void End(std::size_t keyed);

    StepRules& steps_;
    PlaybackClock& clock_;
    HeardWrites writes_;
    RoundText text_;
    RoundPanel panel_;
    NoNetwork network_;
    SilentSpeech speech_;
    Progress progress_;
    Ended ended_;
    MeasuredOutput output_{*this};
    MeasuredPacer pacer_{*this};
    PlaybackSequencer* sequencer_ = nullptr;
    bool playing_ = false;
    std::string speed_;          // instead of the speed and spacing fields, unless empty
    std::u32string groups_;      // all the groups the round was given
    std::size_t end_ = 0;        // of them the round keys the first end_ characters
    std::int64_t lengthUs_ = 0;  // the round's length on the time line, 0: no limit
    // By 1-based position of the groups: when its step began, when its sound ended, how long its
    // elements took [µs on the time line]. A withdrawn step's entries are written again when it
    // is redone; only those of the steps before the sequencer's position are read.
    std::vector<std::int64_t> beginUs_, endUs_, elementUs_;
};

}  // namespace keylark
