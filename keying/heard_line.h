// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// What the step rules need from the sound's time line: a step is computed ahead of the ear (its
// sound is placed before it is heard), and until its sound begins to be heard it can be
// withdrawn as if it had never run.

#include <cstdint>
#include <functional>

namespace keylark {

class HeardLine {
  public:
    virtual ~HeardLine() = default;
    // A mark at the present end of what has been placed on the time line (sounds, waits and
    // "when heard" cues). Taking it moves nothing: logical now does not catch up with real time
    // here, so a step that a timer starts (marked before its timer advances the clock to its due
    // time) begins exactly at that due time, however late the event runs in real time.
    virtual std::uint64_t Mark() = 0;
    // Takes back everything placed after `mark` (its sounds, speech and cues) and returns the
    // time line to where it stood at the mark. Refused, changing nothing, once what was placed
    // after the mark has begun to be heard (its first silence or sound), a sound placed after it
    // has begun to reach the ear, or a cue placed after it has run.
    virtual bool Withdraw(std::uint64_t mark) = 0;
    // Runs `cue` on the calling thread when what it goes with begins to be heard: the next thing
    // placed after it (its silence, a tone, a beep, speech), or, when the step ends without one,
    // the time line's present logical time once that is heard. A step is heard from where its
    // time on the time line begins, so its displays change with its first silence (the
    // character gap before its first tone), not with the tone.
    virtual void WhenHeard(std::function<void()> cue) = 0;
    // Runs `cue` once every cue placed so far has run (at once when none waits): what input
    // changes on the window follows the displays of the steps already heard.
    virtual void AfterHeard(std::function<void()> cue) = 0;
    // The step that placed the last cues has returned.
    virtual void StepEnded() = 0;
    // Returns when everything placed so far is being heard, running the cues on the way (cues
    // still waiting for a sound go at their own times, as at a step's end): what the window
    // shows next, a message box, comes when the ear gets there.
    virtual void WaitUntilHeard() = 0;
};

// A part of the keying state that a withdrawn step gives back (the sequencer's variables, a
// timer).
class StepState {
  public:
    virtual ~StepState() = default;
    // What puts the present state back.
    virtual std::function<void()> Save() = 0;
};

// Thrown through a running step whose sound has been withdrawn; the step rules catch it where
// the step began. Deliberately not a std::exception: no failure handler reports it.
struct StepWithdrawn {};

}  // namespace keylark
