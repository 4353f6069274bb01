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

#include "keying/playback_sequencer.h"
#include "sound/audio_output.h"
#include "sound/element_output.h"
#include "sound/time_source.h"
#include "tests/keying/virtual_harness.h"
#include "tests/sound/sound_fakes.h"

namespace keylark::testing {

// A one-shot timer whose countdown runs on a PlaybackClock's logical time.
class LogicalTimer : public OneShotTimer {
  public:
    LogicalTimer(PlaybackClock& clock, std::int32_t interval)
        : clock_(clock), interval_(interval) {}
    void SetEnabled(bool enabled) override;
    bool Enabled() const override { return enabled_; }
    void SetInterval(std::int32_t ms) override;
    std::int32_t Interval() const override { return interval_; }
    bool FallsDue() const { return enabled_ && interval_ > 0; }
    std::int64_t DueUs() const { return armedUs_ + std::int64_t{interval_} * 1000; }

  private:
    PlaybackClock& clock_;
    std::int32_t interval_;
    bool enabled_ = false;
    std::int64_t armedUs_ = 0;
};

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

class EngineRig {
  public:
    EngineRig(AudioOutput& audio, TimeSource& time);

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
    LogicalTimer timer1{audio, 30}, timer2{audio, 30}, timer3{audio, 60}, timer4{audio, 1000};
    FakeToneWindow window;
    ToneSynthesis tone{window, audio};
    DeviceElementOutput output{panel, tone, audio, audio, sequencer};
    PlaybackSequencer sequencer;
    std::vector<std::string> errors;

  private:
    void Dispatch(void (PlaybackSequencer::*handler)());
};

}  // namespace keylark::testing
