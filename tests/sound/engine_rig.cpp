// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "tests/sound/engine_rig.h"

#include "sound/tone_synthesis.h"

namespace keylark::testing {

// Runs texts through the keying engine in two ways: on a virtual clock, reading the dots and
// dashes back from its log, and through an audio output, paced by that output's clock. In the
// second way a click starts playback, and timer events are then delivered one by one until none is
// left.
std::vector<ModelElement> ModelElements(const std::u32string& text, const std::string& speed,
                                        const std::string& spacing, bool soundCard) {
    VirtualKeyer k;
    k.panel.fields[KeyingPanel::Field::Edit2] = speed;
    k.panel.fields[KeyingPanel::Field::Edit3] = spacing;
    k.panel.soundCard = soundCard;
    k.Type(text);
    k.At(0, "run", [&k] { k.sequencer.Button1Click(); });
    k.RunUntil(INT64_MAX);
    std::vector<ModelElement> elements;
    for (const TimelineEntry& e : k.timeline.Entries()) {
        const bool dot = e.what.rfind("dot ", 0) == 0;
        const bool dash = e.what.rfind("dash ", 0) == 0;
        if (dot || dash) {
            // The length in ms follows the word and its space: "dash 250" is cut after 5
            // characters and gives 250.
            elements.push_back({e.ms, std::stoi(e.what.substr(dot ? 4 : 5)), dash});
        }
    }
    return elements;
}

EngineRig::EngineRig(AudioOutput& audioOutput, TimeSource& timeSource, Speech* speaker)
    : audio(audioOutput),
      time(timeSource),
      sequencer(SequencerPorts{memo, panel, timer1, timer2, timer3, timer4, output,
                               speaker != nullptr ? *speaker : speech, audio, network}) {
    memo.onChange = [this] { sequencer.Memo1Change(); };
    sequencer.FormCreate();
    ElementOutputFormCreate(volume);
}

void EngineRig::Dispatch(void (PlaybackSequencer::*handler)()) {
    steps.RunStep([this, handler] { (sequencer.*handler)(); });
}

void EngineRig::Play(const std::u32string& text) {
    memo.UserEdit(text);
    audio.RetryAfterFailure();
    Dispatch(&PlaybackSequencer::Button1Click);
    RunEvents();
}

bool EngineRig::DeliverNextTimer() {
    if (steps.AwaitingInput()) steps.InputSettled();
    // Chosen afresh on each call, because the handler that ran last may have started or stopped
    // timers.
    DrivenTimer* next = FirstDue({&timer1, &timer2, &timer3, &timer4});
    if (!next) return false;
    // DueUs is in the audio output's logical time, so it is turned into a real delay before the
    // time source sleeps.
    time.SleepUntilUs(time.NowUs() + audio.RealDelayUntilUs(next->DueUs()));
    next->CountdownEnded();
    return true;
}

void EngineRig::RunEvents() {
    while (DeliverNextTimer()) {
    }
}

}  // namespace keylark::testing
