// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The keying engine wired to the sound output the way the main window wires it: the audio
// output is the pacer and the clock of the one-shot timers, DeviceElementOutput sounds the
// elements, the tone synthesis reads a stand-in for Edit8 and the message box. Timer events are
// delivered as the window's timer adapter delivers them: after RealDelayUntilUs of real time
// (on the output's time source), then AdvanceTo the timer's logical due time.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "keying/driven_timer.h"
#include "keying/playback_sequencer.h"
#include "keying/step_rules.h"
#include "sound/audio_output.h"
#include "sound/element_output.h"
#include "sound/time_source.h"
#include "tests/keying/virtual_harness.h"
#include "tests/sound/sound_fakes.h"

namespace keylark::testing {

// One element of the engine's own timeline model of a text.
struct ModelElement {
    std::int64_t startMs;
    std::int32_t lengthMs;
    bool dash;
};

// The dots and dashes the keying engine plays for `text` on its virtual clock (the harness of
// the engine's own tests), with the given fields and device.
std::vector<ModelElement> ModelElements(const std::u32string& text, const std::string& speed,
                                        const std::string& spacing, bool soundCard);

// Says nothing; a test may watch what would be said.
class SilentSpeech : public Speech {
  public:
    void SpeakText(const std::u32string& text) override {
        if (onSpeak) onSpeak(text);
    }
    std::function<void(const std::u32string&)> onSpeak;
};

class EngineRig : private StepHost {
  public:
    // `speaker`: what says the characters; SilentSpeech when null.
    EngineRig(AudioOutput& audio, TimeSource& time, Speech* speaker = nullptr);

    // Puts the text into the box, clicks run and handles the timer events until none is left
    // (the display reset after the end included). Failures are kept in `errors`.
    void Play(const std::u32string& text);
    // Delivers the timer event that falls due first; false when no timer is running.
    bool DeliverNextTimer();
    // Delivers timer events until no timer is running.
    void RunEvents();

    AudioOutput& audio;
    TimeSource& time;
    Timeline timeline;
    VirtualClock unusedClock{timeline};  // the harness's fakes log against it
    VirtualTextBox memo{timeline, unusedClock};
    FakePanel panel{timeline, unusedClock};
    FakeNetwork network;
    SilentSpeech speech;
    StepRules steps{*this};
    DrivenTimer timer1{audio, steps, [this] { sequencer.Timer1Timer(); }, 30};
    DrivenTimer timer2{audio, steps, [this] { sequencer.Timer2Timer(); }, 30};
    DrivenTimer timer3{audio, steps, [this] { sequencer.Timer3Timer(); }, 60};
    DrivenTimer timer4{audio, steps, [this] { sequencer.Timer4Timer(); }, 1000};
    FakeToneWindow window;
    KeyingVolume volume;
    ToneSynthesis tone{window, audio};
    DeviceElementOutput output{panel, tone, audio, audio, volume};
    PlaybackSequencer sequencer;
    std::vector<std::string> errors;

  private:
    void Dispatch(void (PlaybackSequencer::*handler)());
    // Nothing queues input in the rig: a step's input is settled when the next timer is due.
    void AfterStep() override {}
    void ReportError(const UiText& message) override { errors.push_back(message.Compose()); }
};

}  // namespace keylark::testing
