// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "practice/copy_round.h"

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
    if (!round_.playing_ || !s || !round_.progress_ || text.Compose() == " ") return;
    round_.writes_.Write([&round = round_, keyed = s->Position, total = s->TextLength] {
        round.progress_(keyed, total);
    });
}

CopyRound::CopyRound(KeyingPanel& settings, StepRules& steps, HeardLine& line, Progress progress,
                     Ended ended)
    : steps_(steps),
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
    return [this, playing = playing_] { playing_ = playing; };
}

SequencerPorts CopyRound::Ports(OneShotTimer& step, OneShotTimer& reset, OneShotTimer& repeat,
                                OneShotTimer& autoPlay, ElementOutput& output, Pacer& pacer) {
    return SequencerPorts{text_,    panel_, step,    reset, repeat,
                          autoPlay, output, speech_, pacer, network_};
}

void CopyRound::Bind(PlaybackSequencer& sequencer) {
    if (sequencer_) steps_.RemoveState(*sequencer_);
    sequencer_ = &sequencer;
    steps_.AddState(sequencer);
    sequencer_->FormCreate();
}

void CopyRound::Start(const std::u32string& groups) {
    if (!sequencer_) throw std::logic_error("CopyRound::Start before Bind");
    text_.SetText(groups);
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

void CopyRound::Stop() {
    if (!playing_) return;
    // Position is the next character; those before it have been keyed. A playback that has
    // finished (the round's end not yet heard) has keyed them all.
    const std::int32_t next = sequencer_->Position;
    const std::u32string& all = text_.Text32();
    const auto keyed =
        sequencer_->Running ? static_cast<std::size_t>(next > 1 ? next - 1 : 0) : all.size();
    sequencer_->Button9Click();
    End(all.substr(0, std::min(keyed, all.size())));
}

void CopyRound::End(std::u32string keyed) {
    playing_ = false;
    writes_.Write([this, keyed = std::move(keyed)] {
        if (ended_) ended_(keyed);
    });
}

void CopyRound::Timer1Timer() {
    sequencer_->Timer1Timer();
}

void CopyRound::Timer2Timer() {
    sequencer_->Timer2Timer();
    if (playing_ && !sequencer_->Running) End(text_.Text32());
}

void CopyRound::Timer3Timer() {
    sequencer_->Timer3Timer();
}

void CopyRound::Timer4Timer() {
    sequencer_->Timer4Timer();
}

}  // namespace keylark
