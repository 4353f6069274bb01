// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

#include <cstdint>

#include "keying/heard_line.h"
#include "keying/keying_timings.h"
#include "keying/sequencer_ports.h"

namespace keylark {

// Keys the practice text one character per step, paced by the one-shot step timer. Holds the
// keying state of the main window; the handlers below are the main window's reactions, and
// each throws KeylarkError on failure (the caller shows it). A failure while starting or inside
// a step turns the step timer off, so playback halts at the current position.
class PlaybackSequencer : public StepState {
  public:
    explicit PlaybackSequencer(const SequencerPorts& ports);

    // The keying state below, to be put back when a step is withdrawn.
    std::function<void()> Save() override;

    // Keying state, readable by tests.
    bool Running = true;
    std::int32_t Position = 0;  // 1-based; 0 is the lead-in before the first character
    std::int32_t TextLength = 0;
    std::int32_t ToneHz = 0;
    KeyingTimings Timings;

    void StartPlayback();
    void StepPlayback();
    void CharacterStart();
    void WordSpace();
    void FinishPlayback();

    // Event handlers.
    void FormCreate();
    // The window is closing: nothing is keyed from here on and no timer acts again.
    void FormClose();
    void Button1Click();  // run
    void Button4Click();  // pause
    void Button9Click();  // stop
    void Button6Click();  // clear
    void Memo1Change();   // practice text changed
    void CheckBox2Click();
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    void Timer4Timer();

  private:
    // Runs a start or a step; on failure turns the step timer off and passes the failure on.
    template <typename F>
    void Halting(F&& f);

    SequencerPorts ports_;
};

}  // namespace keylark
