// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "tests/sound/window_rig.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "keying/keylark_error.h"
#include "sound/resample.h"

namespace keylark::testing {
namespace {

constexpr std::int32_t kRate = 48000;
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

}  // namespace

void ToneSpeech::SpeakText(const std::u32string& text) {
    if (fail) throw KeylarkError("The speech service failed");
    if (text.empty()) return;
    const std::int64_t n = std::int64_t{kRate} * kMs / 1000;
    const auto half = static_cast<std::int64_t>(kRate / kHz / 2);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(2 * n));
    const std::int64_t lead = kLeadUs * kRate / 1'000'000;
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int16_t v = i < lead ? 0 : ((i - lead) / half) % 2 == 0 ? kLevel : -kLevel;
        bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
    player_.PlayPcm(PcmBlock{kRate, 16, bytes});
}

AudioOutputOptions WindowRig::Options() {
    AudioOutputOptions o;
    o.backends = {device.Factory()};
    o.time = &time;
    return o;
}

WindowRig::WindowRig()
    : sequencer(SequencerPorts{heardMemo, heardPanel, timer1, timer2, timer3, timer4, output,
                               speech, audio, network}) {
    startUs_ = time.NowUs();
    audio.SetBlocking(false);
    steps.SetHeardLine(&audio);
    steps.AddState(sequencer);
    memo.onChange = [this] { steps.RunHandler([this] { sequencer.Memo1Change(); }); };
    steps.RunHandler([this] { sequencer.FormCreate(); });
    ElementOutputFormCreate(volume);
    TrackBar1Change(volume, 0);  // the loudest: every tone stands clear of the silence
}

WindowRig::~WindowRig() {
    steps.RemoveState(sequencer);
    // The stream plays out and closes on its own (the feeder's thread sleeps on the virtual
    // time, so it must end before the time goes).
    for (int i = 0; i < 1000 && audio.StreamOpen(); ++i) time.SleepUntilUs(time.NowUs() + 10'000);
    audio.Release();
}

void WindowRig::At(std::int64_t atUs, std::function<void()> input) {
    inputs_.push_back({startUs_ + atUs, nextOrder_++, std::move(input)});
}

void WindowRig::HandOver(std::int64_t atUs, std::u32string text) {
    At(atUs, [this, text = std::move(text)] {
        steps.RunBetweenSteps([this, text] { memo.SetText(text); });
    });
}

void WindowRig::Close(std::int64_t atUs) {
    At(atUs, [this] {
        sequencer.FormClose();
        steps.Shutdown();
        audio.FadeOut();
    });
}

void WindowRig::Type(const std::u32string& text) {
    steps.RunStep([this, &text] { memo.UserEdit(text); });
    steps.InputSettled();
}

void WindowRig::ReportError(const UiText& message) {
    errors.push_back({Now(), message.Compose()});
    // The box's own event loop: the displays go on with the ear, timer events reach the rules.
    const std::int64_t closesUs = time.NowUs() + errorBoxUs;
    for (;;) {
        const std::int64_t cue = audio.RunDueCues();
        std::int64_t next = cue < 0 ? kNever : time.NowUs() + cue;
        DrivenTimer* timer = NextTimer();
        const std::int64_t timerUs = timer ? DeliveryUs(*timer) : kNever;
        next = std::min(next, timerUs);
        if (next > closesUs) break;
        time.SleepUntilUs(next);
        if (timer && time.NowUs() >= timerUs) timer->CountdownEnded();
    }
    time.SleepUntilUs(closesUs);
}

DrivenTimer* WindowRig::NextTimer() {
    DrivenTimer* next = FirstDue({&timer1, &timer2, &timer3, &timer4});
    for (DrivenTimer* t : moreTimers) next = next ? FirstDue({next, t}) : FirstDue({t});
    return next;
}

std::int64_t WindowRig::DeliveryUs(DrivenTimer& timer) {
    // The event runs `lateness` after the clock first says the due time is reached; a clock
    // that has not got there when it runs (a stall) makes it wait again, no later than that.
    const std::int64_t reachedUs = time.NowUs() + audio.RealDelayUntilUs(timer.DueUs());
    const auto key = std::make_pair(timer.Order(), timer.DueUs());
    auto at = late_.find(key);
    if (at == late_.end()) {
        const std::int64_t late = lateness ? lateness(timer.Order(), timer.DueUs()) : 0;
        at = late_.emplace(key, reachedUs + late).first;
    }
    return std::max(at->second, reachedUs);
}

std::vector<WindowRig::Input>::iterator WindowRig::Earliest() {
    return std::min_element(inputs_.begin(), inputs_.end(), [](const Input& a, const Input& b) {
        return a.atUs != b.atUs ? a.atUs < b.atUs : a.order < b.order;
    });
}

void WindowRig::RunUntil(std::int64_t untilUs) {
    RunEvents(untilUs);
    // Nothing left to do: what has been placed is heard, and so recorded.
    if (untilUs == kNever) audio.WaitUntilHeard();
}

void WindowRig::RunEvents(std::int64_t untilUs) {
    const std::int64_t until = untilUs == kNever ? kNever : startUs_ + untilUs;
    for (;;) {
        if (steps.AwaitingInput()) {
            // Input first: what landed while the step ran is handled before any timer event.
            for (auto in = Earliest(); in != inputs_.end() && in->atUs <= time.NowUs();
                 in = Earliest()) {
                const std::function<void()> run = std::move(in->run);
                inputs_.erase(in);
                run();
            }
            steps.InputSettled();
            continue;
        }
        if (time.NowUs() >= cueRunUs_) {
            const std::int64_t cue = audio.RunDueCues();
            cueRunUs_ = cue < 0 ? 0 : time.NowUs() + cue + cueLateUs;
        }
        const std::int64_t nowUs = time.NowUs();
        const std::int64_t cueUs = cueRunUs_ > 0 ? cueRunUs_ : kNever;
        const auto in = Earliest();
        const std::int64_t inputUs = in == inputs_.end() ? kNever : std::max(in->atUs, nowUs);
        DrivenTimer* timer = NextTimer();
        const std::int64_t timerUs = timer ? std::max(DeliveryUs(*timer), nowUs) : kNever;
        const std::int64_t next = std::min({cueUs, inputUs, timerUs});
        if (next == kNever) break;
        if (next > until) {
            time.SleepUntilUs(until);
            audio.RunDueCues();
            break;
        }
        time.SleepUntilUs(next);
        if (cueUs < std::min(inputUs, timerUs)) continue;  // a display on the way
        if (inputUs <= timerUs) {
            const std::function<void()> run = std::move(in->run);
            inputs_.erase(in);
            run();
        } else if (audio.RealDelayUntilUs(timer->DueUs()) <= 0) {
            // The window's timer waits again while the clock has not got there (a stall).
            timer->CountdownEnded();
        }
    }
}

std::int16_t WindowRig::SpeechLevel() {
    // The level as the stream has it, after the conversion every sound goes through.
    const std::vector<std::uint8_t> bytes(480 * 2, 0);
    std::vector<std::uint8_t> level;
    for (int i = 0; i < 480; ++i) {
        level.push_back(static_cast<std::uint8_t>(ToneSpeech::kLevel & 0xFF));
        level.push_back(static_cast<std::uint8_t>((ToneSpeech::kLevel >> 8) & 0xFF));
    }
    StreamFrameConverter converter(kRate);
    const std::vector<std::int16_t>& frames = converter.Convert(PcmBlock{kRate, 16, level});
    return frames.empty() ? ToneSpeech::kLevel : static_cast<std::int16_t>(std::abs(frames[240]));
}

std::vector<HeardSound> WindowRig::Heard(const PlaybackSequencer* keyer) const {
    // Every sound stands apart from the next by silence (a speech begins with a little), and a
    // speech begins at its level exactly, which no tone's sample is. Dips of a tone at its zero
    // crossings shorter than a millisecond are inside it.
    const std::int16_t level = SpeechLevel();
    constexpr std::int64_t kJoin = 48;
    const std::int64_t dotUs = std::int64_t{(keyer ? *keyer : sequencer).Timings.DotMs} * 1000;
    std::vector<HeardSound> heard;
    for (const RecordingDevice::Stream& stream : device.Streams()) {
        const auto at = [&](std::int64_t frame) {
            return stream.playsFromUs - startUs_ + frame * 1'000'000 / kRate;
        };
        const auto n = static_cast<std::int64_t>(stream.frames.size());
        const auto sample = [&](std::int64_t i) {
            return stream.frames[static_cast<std::size_t>(i)];
        };
        std::int64_t i = 0;
        while (i < n) {
            if (std::abs(sample(i)) <= 100) {
                ++i;
                continue;
            }
            const std::int64_t start = i;
            std::int64_t last = i;
            for (std::int64_t j = i + 1; j < n && j - last <= kJoin; ++j) {
                if (std::abs(sample(j)) > 100) last = j;
            }
            i = last + 1;
            if (std::abs(sample(start)) == level) {
                heard.push_back({at(start) - ToneSpeech::kLeadUs, at(last + 1), "speak"});
                continue;
            }
            // A dot is a third of a dash, on either device.
            const std::int64_t us = at(start), endUs = at(last + 1);
            heard.push_back({us, endUs, endUs - us < 2 * dotUs ? "dot" : "dash"});
        }
    }
    return heard;
}

}  // namespace keylark::testing
