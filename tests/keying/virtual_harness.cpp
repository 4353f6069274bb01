// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "tests/keying/virtual_harness.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <sstream>
#include <stdexcept>

#include "keying/keylark_error.h"
#include "keying/text8.h"

namespace keylark::testing {

// Runs the keying sequencer on simulated time, with fakes for the text box, panel, sound and
// speech that write what they are asked to do into one timeline. Placing an element, gap or wait
// records it at the logical time and then moves the clock past it, running the display cues that
// fall due on the way. Queued actions and ended countdowns enter through the step rules, which
// call back here to report errors. The run loop settles the input after each step before it looks
// for the next action, timer or cue.
std::string ColourName(Colour colour) {
    switch (colour) {
        case Colour::ButtonFace:
            return "buttonface";
        case Colour::WindowText:
            return "windowtext";
        case Colour::Red:
            return "red";
        case Colour::Cream:
            return "cream";
        case Colour::Black:
            return "black";
        case Colour::White:
            return "white";
        case Colour::Gray:
            return "gray";
        case Colour::MoneyGreen:
            return "moneygreen";
    }
    return "?";
}

// An entry's kind is its text up to the first space, so "gap 30" at 120 ms has the kind "gap" and
// comes out as "120 gap 30". An empty list of kinds keeps every entry.
std::vector<std::string> Timeline::Lines(const std::vector<std::string>& kinds) const {
    std::vector<std::string> lines;
    for (const auto& e : entries_) {
        const std::string kind = e.what.substr(0, e.what.find(' '));
        if (!kinds.empty() && std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) continue;
        lines.push_back(std::to_string(e.ms) + " " + e.what);
    }
    return lines;
}

// A negative length throws a logic_error and not a KeylarkError, so ReportError passes it on
// instead of logging it as a failure of the program.
void VirtualClock::Wait(std::int32_t ms) {
    if (ms < 0) throw std::logic_error("negative wait reached the pacer");
    Place("wait " + std::to_string(ms), ms);
}

// Starts at the later of the two times, so nothing is placed in the past. With now_ at 0 and
// logical_ at 30, a 10 ms element is recorded at 30, logical_ becomes 40 and the clock advances by
// 40.
void VirtualClock::Place(const std::string& what, std::int64_t ms) {
    logical_ = std::max(logical_, now_);
    cues_.Placed(logical_);
    ++nextSeq_;
    timeline_.Add(logical_, what);
    logical_ += ms;
    Advance(std::max<std::int64_t>(0, logical_ - now_));
}

// Stops at each cue's own time, so a cue sees the moment it was set for and may add further cues,
// which the next round picks up.
void VirtualClock::Advance(std::int64_t ms) {
    const std::int64_t until = now_ + ms;
    for (;;) {
        while (std::function<void()> cue = cues_.TakeDue(now_)) cue();
        const std::optional<std::int64_t> cue = cues_.Next();
        if (!cue || *cue > until) break;
        now_ = std::max(now_, *cue);
    }
    // A cue may itself have moved the clock past the target; the maximum keeps time from running
    // backwards.
    now_ = std::max(now_, until);
}

std::int64_t VirtualClock::NowUs() {
    logical_ = std::max(logical_, now_);
    return logical_ * 1000;
}

std::int64_t VirtualClock::RealDelayUntilUs(std::int64_t logicalUs) {
    return logicalUs - now_ * 1000;
}

// Moves only the logical time; now_ catches up at the next Place or WaitUntilHeard. Part
// milliseconds round up, so 30001 us becomes 31 ms and the clock never reads earlier than the time
// asked for.
void VirtualClock::AdvanceTo(std::int64_t logicalUs) {
    const std::int64_t ms = (logicalUs + 999) / 1000;
    if (ms > logical_) logical_ = ms;
}

void VirtualClock::WaitUntilHeard() {
    cues_.StepEnded();
    if (logical_ > now_) Advance(logical_ - now_);
}

// A cue that the queue does not take behind an earlier one runs at once.
void VirtualClock::AfterHeard(std::function<void()> cue) {
    if (!cues_.AddBehind(nextSeq_++, cue)) cue();
}

void VirtualClock::WhenHeard(std::function<void()> cue) {
    cues_.Add(nextSeq_++, std::max(logical_, now_), std::move(cue));
}

void VirtualTimer::SetInterval(std::int32_t ms) {
    if (ms < 0) throw std::logic_error("negative interval reached " + name_);
    rules_.SetInterval(ms);
}

// The view is built on first use and kept until the text changes. The returned reference is
// therefore good only until the next Changed.
const Text8& VirtualTextBox::View() const {
    if (!view_) {
        view_.emplace(text_);
        ++viewsBuilt;
    }
    return *view_;
}

// Setting the same text raises no change, unlike UserEdit, which always does.
void VirtualTextBox::SetText(const std::u32string& text) {
    if (text == text_) return;
    text_ = text;
    Changed();
}

void VirtualTextBox::SetFontColour(Colour colour) {
    colour_ = colour;
    timeline_.Add(clock_.Now(), "font " + ColourName(colour));
}

// Starts a new line only if the text does not already end in a break: "a" followed by "b" gives
// "a\nb\n".
void VirtualTextBox::AppendLine(const std::u32string& line) {
    if (!text_.empty() && text_.back() != U'\n') text_ += U'\n';
    text_ += line;
    text_ += U'\n';
    Changed();
}

void VirtualTextBox::UserEdit(const std::u32string& text) {
    text_ = text;
    Changed();
}

void VirtualTextBox::Changed() {
    // The old view goes before onChange runs, so the handler reads the new text.
    view_.reset();
    timeline_.Add(clock_.Now(), "change " + ToUtf8(text_));
    if (onChange) onChange();
}

void FakePanel::Log(const std::string& what) {
    timeline_.Add(clock_.Now(), what);
}

void FakePanel::SetPanel1Colour(Colour colour) {
    panel1 = colour;
    Log("Panel1 " + ColourName(colour));
}

void FakePanel::SetPanel2Colour(Colour colour) {
    panel2 = colour;
    Log("Panel2Colour " + ColourName(colour));
}

void FakePanel::SetPanel2Caption(const std::u32string& caption) {
    panel2Caption = caption;
    Log("Panel2 '" + ToUtf8(caption) + "'");
}

void FakePanel::SetEdit5(const UiText& shown) {
    const std::string text = shown.Compose();
    edit5 = text;
    Log("Edit5 '" + text + "'");
}

void FakePanel::SetEdit6(const UiText& shown) {
    const std::string text = shown.Compose();
    edit6 = text;
    Log("Edit6 '" + text + "'");
}

void FakePanel::SetSpeedFieldsEnabled(bool enabled) {
    fieldsEnabled = enabled;
    Log(std::string("fields ") + (enabled ? "on" : "off"));
}

void FakePanel::SetRunEnabled(bool enabled) {
    runEnabled = enabled;
    Log(std::string("run ") + (enabled ? "on" : "off"));
}

void FakeElementOutput::Element(const char* kind, std::int32_t toneHz, std::int32_t ms) {
    if (ms < 0) throw std::logic_error("negative element length reached the output");
    ++elements_;
    // The failing element is counted, but it is neither recorded nor takes any time.
    if (elements_ == failAtElement) throw KeylarkError(failure);
    clock_.Place(std::string(kind) + " " + std::to_string(ms) + " " + std::to_string(toneHz) + "Hz",
                 ms);
}

void FakeElementOutput::PlayDot(std::int32_t toneHz, const KeyingTimings& timings) {
    Element("dot", toneHz, timings.DotMs);
}
void FakeElementOutput::PlayDash(std::int32_t toneHz, const KeyingTimings& timings) {
    Element("dash", toneHz, timings.DashMs);
}

void FakeElementOutput::ElementGap(const KeyingTimings& timings) {
    const std::int32_t ms = timings.ElementGapMs;
    if (ms < 0) throw std::logic_error("negative gap reached the output");
    clock_.Place("gap " + std::to_string(ms), ms);
}

// Empty text is still recorded, with a length of 0.
void FakeSpeech::SpeakText(const std::u32string& text) {
    clock_.Place("speak '" + ToUtf8(text) + "'", text.empty() ? 0 : speakMs);
}

VirtualKeyer::VirtualKeyer()
    : sequencer(SequencerPorts{memo, panel, timer1, timer2, timer3, timer4, output, speech, clock,
                               network}) {
    // The sequencer's state and the change handler are registered before FormCreate runs, so the
    // creation step is already covered by both.
    steps.AddState(sequencer);
    memo.onChange = [this] { steps.RunHandler([this] { sequencer.Memo1Change(); }); };
    Dispatch("create", [this] { sequencer.FormCreate(); });
}

void VirtualKeyer::At(std::int64_t at, std::string label, std::function<void()> action) {
    pending_.push_back({at, nextOrder_++, std::move(label), std::move(action)});
}

void VirtualKeyer::HandOverAt(std::int64_t at, std::string label, std::function<void()> action) {
    pending_.push_back({at, nextOrder_++, std::move(label), std::move(action), true});
}

void VirtualKeyer::Run(Pending& p) {
    if (!p.handedOver) {
        Dispatch(p.label, p.action);
        return;
    }
    timeline.Add(clock.Now(), "event " + p.label);
    steps.RunBetweenSteps(p.action);
}

// Called while the failure is still being handled, which lets current_exception tell a
// KeylarkError, which is logged, from other exceptions, which are thrown on.
void VirtualKeyer::ReportError(const UiText& message) {
    const std::string utf8Message = message.Compose();
    // A fault of the test's own fakes (not a failure the program reports) ends the test.
    if (const std::exception_ptr failure = std::current_exception()) {
        try {
            std::rethrow_exception(failure);
        } catch (const KeylarkError&) {
        }
    }
    errors.push_back(utf8Message);
    timeline.Add(clock.Now(), "error " + utf8Message);
    // The box's own event loop: timer events that fall due while it is open reach the rules.
    const std::int64_t closes = clock.Now() + errorBoxMs;
    // Timers due up to and including the closing time are delivered, in order of due time; an
    // overdue one does not move the clock.
    while (VirtualTimer* t = NextTimer()) {
        const std::int64_t due = t->Due();
        if (due > closes) break;
        if (due > clock.Now()) clock.Advance(due - clock.Now());
        t->CountdownEnded();
    }
    if (closes > clock.Now()) clock.Advance(closes - clock.Now());
}

// The check keeps a scripted action from starting inside a running step.
void VirtualKeyer::Dispatch(const std::string& label, const std::function<void()>& handler) {
    if (steps.InStep()) throw std::logic_error("handlers nested: " + label);
    timeline.Add(clock.Now(), "event " + label);
    steps.RunStep(handler);
}

// Opens no step of its own; it only records the event and calls the handler.
void VirtualKeyer::TimerEvent(const VirtualTimer& timer, void (PlaybackSequencer::*handler)()) {
    timeline.Add(clock.Now(), "event " + timer.Name());
    (sequencer.*handler)();
}

void VirtualKeyer::Type(const std::u32string& text) {
    Dispatch("type", [&] { memo.UserEdit(text); });
}

// Equal due times go to the timer with the lower order. The result is null when no timer is
// counting down to an event.
VirtualTimer* VirtualKeyer::NextTimer() {
    VirtualTimer* next = nullptr;
    std::vector<VirtualTimer*> timers = {&timer1, &timer2, &timer3, &timer4};
    timers.insert(timers.end(), moreTimers.begin(), moreTimers.end());
    for (VirtualTimer* t : timers) {
        if (!t->FallsDue()) continue;
        if (!next || t->Due() < next->Due() ||
            (t->Due() == next->Due() && t->Order() < next->Order())) {
            next = t;
        }
    }
    return next;
}

// Events at exactly `until` still run. When nothing is left before it, the clock stays at the last
// event.
void VirtualKeyer::RunUntil(std::int64_t until) {
    const auto earliest = [this] {
        return std::min_element(pending_.begin(), pending_.end(), [](auto& a, auto& b) {
            return a.at != b.at ? a.at < b.at : a.order < b.order;
        });
    };
    for (;;) {
        if (steps.AwaitingInput()) {
            // Input first: what was queued while the step ran is handled before anything else.
            for (auto action = earliest(); action != pending_.end() && action->at <= clock.Now();
                 action = earliest()) {
                // Taken out of the queue before it runs, because the action may queue others and
                // so invalidate the iterator.
                Pending p = std::move(*action);
                pending_.erase(action);
                Run(p);
            }
            steps.InputSettled();
            continue;
        }
        // The earliest queued action and the earliest due timer; an action wins a tie.
        const auto action = earliest();
        VirtualTimer* timer = NextTimer();
        // INT64_MAX stands for nothing waiting. Overdue times are raised to the present, so the
        // clock is never asked to go back.
        const std::int64_t actionAt =
            action == pending_.end() ? INT64_MAX : std::max(action->at, clock.Now());
        const std::int64_t timerAt = timer ? std::max(timer->Due(), clock.Now()) : INT64_MAX;
        const std::optional<std::int64_t> cue = clock.NextCue();
        const std::int64_t cueAt = cue ? std::max(*cue, clock.Now()) : INT64_MAX;
        const std::int64_t next = std::min({actionAt, timerAt, cueAt});
        if (next == INT64_MAX || next > until) break;
        clock.Advance(next - clock.Now());
        // The cue may have changed the queue or the timers, so both are looked up again. With a
        // cue at 40 and an action at 50, the first round only reaches 40.
        if (cueAt < std::min(actionAt, timerAt)) continue;  // a display ran on the way
        if (actionAt <= timerAt) {
            Pending p = std::move(*action);
            pending_.erase(action);
            Run(p);
        } else {
            timer->CountdownEnded();
        }
    }
}

}  // namespace keylark::testing
