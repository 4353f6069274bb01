#include "tests/sound/engine_rig.h"

#include "keying/keylark_error.h"
#include "sound/tone_synthesis.h"

namespace keylark::testing {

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
            elements.push_back({e.ms, std::stoi(e.what.substr(dot ? 4 : 5)), dash});
        }
    }
    return elements;
}

void LogicalTimer::SetEnabled(bool enabled) {
    if (enabled && !enabled_) armedUs_ = clock_.NowUs();
    enabled_ = enabled;
}

void LogicalTimer::SetInterval(std::int32_t ms) {
    if (enabled_ && ms != interval_) armedUs_ = clock_.NowUs();
    interval_ = ms;
}

EngineRig::EngineRig(AudioOutput& audioOutput, TimeSource& timeSource)
    : audio(audioOutput),
      time(timeSource),
      sequencer(SequencerPorts{memo, panel, timer1, timer2, timer3, timer4, output, speech, audio,
                               network}) {
    memo.onChange = [this] { sequencer.Memo1Change(); };
    sequencer.FormCreate();
    ElementOutputFormCreate();
}

void EngineRig::Dispatch(void (PlaybackSequencer::*handler)()) {
    try {
        (sequencer.*handler)();
    } catch (const KeylarkError& e) {
        errors.push_back(e.what());
    }
}

void EngineRig::Play(const std::u32string& text) {
    memo.UserEdit(text);
    audio.RetryAfterFailure();
    Dispatch(&PlaybackSequencer::Button1Click);
    RunEvents();
}

bool EngineRig::DeliverNextTimer() {
    LogicalTimer* timers[] = {&timer1, &timer2, &timer3, &timer4};
    void (PlaybackSequencer::*handlers[])() = {
        &PlaybackSequencer::Timer1Timer, &PlaybackSequencer::Timer2Timer,
        &PlaybackSequencer::Timer3Timer, &PlaybackSequencer::Timer4Timer};
    int next = -1;
    for (int i = 0; i < 4; ++i) {
        if (timers[i]->FallsDue() && (next < 0 || timers[i]->DueUs() < timers[next]->DueUs())) {
            next = i;
        }
    }
    if (next < 0) return false;
    const std::int64_t due = timers[next]->DueUs();
    time.SleepUntilUs(time.NowUs() + audio.RealDelayUntilUs(due));
    audio.AdvanceTo(due);
    Dispatch(handlers[next]);
    return true;
}

void EngineRig::RunEvents() {
    while (DeliverNextTimer()) {
    }
}

}  // namespace keylark::testing
