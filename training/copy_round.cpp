// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "training/copy_round.h"

#include <algorithm>
#include <stdexcept>

namespace keylark {

void CopyRound::RoundText::SetText(const std::u32string& text) {
    text_ = text;
    view_ = Text8(text_);
}

void CopyRound::RoundPanel::SetEdit6(const UiText& text) {
    // The sequencer writes the progress at the start of every step and blanks it at the end.
    const PlaybackSequencer* s = round_.sequencer_;
    if (!round_.playing_ || !s || text.Compose() == " ") return;
    round_.StepBegins();
    if (!round_.progress_) return;
    const std::int32_t keyed = s->Position;
    const std::int64_t elapsed =
        keyed >= 1 ? round_.beginUs_[static_cast<std::size_t>(keyed)] - round_.beginUs_[1] : 0;
    round_.writes_.Write([&round = round_, keyed, elapsed] { round.progress_(keyed, elapsed); });
}

template <typename F>
void CopyRound::MeasuredOutput::Measured(F&& element) {
    const std::int64_t before = round_.clock_.NowUs();
    element();
    const std::int64_t after = round_.clock_.NowUs();
    const auto p = static_cast<std::size_t>(round_.sequencer_->Position);
    if (p < round_.elementUs_.size()) round_.elementUs_[p] += after - before;
    round_.SoundEnds();
}

void CopyRound::MeasuredOutput::PlayDot(std::int32_t toneHz, const KeyingTimings& timings) {
    Measured([&] { inner->PlayDot(toneHz, timings); });
}

void CopyRound::MeasuredOutput::PlayDash(std::int32_t toneHz, const KeyingTimings& timings) {
    Measured([&] { inner->PlayDash(toneHz, timings); });
}

void CopyRound::MeasuredOutput::ElementGap(const KeyingTimings& timings) {
    Measured([&] { inner->ElementGap(timings); });
}

void CopyRound::MeasuredPacer::Wait(std::int32_t ms) {
    inner->Wait(ms);
    if (round_.sequencer_) round_.SoundEnds();
}

CopyRound::CopyRound(KeyingPanel& settings, StepRules& steps, HeardLine& line, PlaybackClock& clock,
                     Progress progress, Ended ended)
    : steps_(steps),
      clock_(clock),
      writes_(line, steps),
      panel_(*this, settings),
      progress_(std::move(progress)),
      ended_(std::move(ended)) {
    steps_.AddState(*this);
}

CopyRound::~CopyRound() {
    steps_.RemoveState(*this);
    if (sequencer_) steps_.RemoveState(*sequencer_);
}

std::function<void()> CopyRound::Save() {
    return [this, playing = playing_, end = end_] {
        playing_ = playing;
        if (end != end_) {
            end_ = end;
            text_.SetText(groups_.substr(0, end_));
        }
    };
}

SequencerPorts CopyRound::Ports(OneShotTimer& step, OneShotTimer& reset, OneShotTimer& repeat,
                                OneShotTimer& autoPlay, ElementOutput& output, Pacer& pacer) {
    output_.inner = &output;
    pacer_.inner = &pacer;
    return SequencerPorts{text_,    panel_,  step,    reset,  repeat,
                          autoPlay, output_, speech_, pacer_, network_};
}

void CopyRound::Bind(PlaybackSequencer& sequencer) {
    if (sequencer_) steps_.RemoveState(*sequencer_);
    sequencer_ = &sequencer;
    steps_.AddState(sequencer);
    sequencer_->FormCreate();
}

void CopyRound::Start(const std::u32string& groups, std::int64_t lengthUs) {
    if (!sequencer_) throw std::logic_error("CopyRound::Start before Bind");
    groups_ = groups;
    end_ = groups_.size();
    lengthUs_ = lengthUs;
    for (auto* v : {&beginUs_, &endUs_, &elementUs_}) v->assign(groups_.size() + 2, 0);
    text_.SetText(groups_);
    // From the lead-in, like a fresh run: the learner hears one character gap before the first.
    sequencer_->Position = 0;
    playing_ = true;
    try {
        sequencer_->Button1Click();
    } catch (...) {
        // Refused before anything was keyed (a field without a number, a speed of 0).
        playing_ = false;
        throw;
    }
}

void CopyRound::StepBegins() {
    const auto p = static_cast<std::size_t>(sequencer_->Position);
    if (p >= beginUs_.size()) return;
    beginUs_[p] = endUs_[p] = clock_.NowUs();
    elementUs_[p] = 0;
    // The blank that ends a group: the round ends with it when the time that has passed and
    // half a group (at the pace so far) reach the round's length.
    if (lengthUs_ <= 0 || p < 1 || p >= end_ || groups_[p - 1] != U' ') return;
    const auto groups =
        std::count(groups_.begin(), groups_.begin() + static_cast<std::ptrdiff_t>(p), U' ');
    const std::int64_t elapsed = beginUs_[p] - beginUs_[1];
    if (elapsed + elapsed / (2 * groups) < lengthUs_) return;
    end_ = p;
    text_.SetText(groups_.substr(0, end_));
    sequencer_->TextLength = static_cast<std::int32_t>(end_);
}

void CopyRound::SoundEnds() {
    const auto p = static_cast<std::size_t>(sequencer_->Position);
    if (p < endUs_.size()) endUs_[p] = clock_.NowUs();
}

KeyedTiming CopyRound::TimingOf(std::size_t keyed) const {
    KeyedTiming timing;
    if (keyed == 0 || keyed + 1 > endUs_.size()) return timing;
    timing.keyedUs = endUs_[keyed] - beginUs_[1];
    for (std::size_t p = 1; p <= keyed; ++p) timing.elementUs += elementUs_[p];
    return timing;
}

void CopyRound::Stop() {
    if (!playing_) return;
    // Position is the next character; those before it have been keyed. A playback that has
    // finished (the round's end not yet heard) has keyed them all.
    const std::int32_t next = sequencer_->Position;
    const auto keyed =
        sequencer_->Running ? static_cast<std::size_t>(next > 1 ? next - 1 : 0) : end_;
    sequencer_->Button9Click();
    End(std::min(keyed, end_));
}

void CopyRound::End(std::size_t keyed) {
    playing_ = false;
    writes_.Write([this, round = Keyed{groups_.substr(0, keyed), TimingOf(keyed)}] {
        if (ended_) ended_(round);
    });
}

void CopyRound::Timer1Timer() {
    sequencer_->Timer1Timer();
}

void CopyRound::Timer2Timer() {
    sequencer_->Timer2Timer();
    if (playing_ && !sequencer_->Running) End(end_);
}

void CopyRound::Timer3Timer() {
    sequencer_->Timer3Timer();
}

void CopyRound::Timer4Timer() {
    sequencer_->Timer4Timer();
}

}  // namespace keylark
