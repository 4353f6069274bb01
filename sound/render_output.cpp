// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "sound/render_output.h"

#include <algorithm>

#include "sound/audio_output.h"
#include "sound/resample.h"
#include "sound/stream_lengths.h"

namespace keylark {
namespace {

// The time line without a stream and without real time: real time stays at 0, so logical now
// is moved only by the sounds, the waits and AdvanceTo.
constexpr std::int64_t kNoRealTime = 0;
constexpr std::int64_t kSilenceBlockFrames = 4800;

}  // namespace

std::int32_t WindowStreamRate() {
    return AudioOutputOptions{}.streamRate;
}

RenderOutput::RenderOutput(FrameSink& sink, std::int32_t rate)
    : sink_(sink),
      rate_(rate),
      line_(TimeLineFormat{.rate = rate}, kNoRealTime),
      silence_(kSilenceBlockFrames, 0),
      converter_(rate, 8) {}

std::int64_t RenderOutput::LogicalFrames() {
    return line_.LogicalNow(StreamView{}, kNoRealTime);
}

void RenderOutput::SilenceUntil(std::int64_t frame) {
    while (written_ < frame) {
        const std::int64_t n = std::min<std::int64_t>(frame - written_, kSilenceBlockFrames);
        sink_.Write(std::span<const std::int16_t>(silence_.data(), static_cast<std::size_t>(n)));
        written_ += n;
    }
}

void RenderOutput::PlayWaveImage(std::span<const std::uint8_t> image) {
    if (const std::optional<PcmBlock> block = PlayableImage(image)) PlayPcm(*block);
}

void RenderOutput::PlayPcm(const PcmBlock& block) {
    // A text has a dot, a dash and a few more: each distinct tone is converted once, so the
    // conversion does not cost the render its speed.
    const std::vector<std::int16_t>& frames = converter_.Convert(block);
    if (frames.empty()) return;
    const auto n = static_cast<std::int64_t>(frames.size());
    SilenceUntil(LogicalFrames());
    sink_.Write(frames);
    written_ += n;
    line_.Place(StreamView{}, SoundTimeLineFrames(n, rate_), 0, kNoRealTime, true);
}

void RenderOutput::Wait(std::int32_t ms) {
    const std::int64_t frames = WaitFrames(ms, rate_);
    if (frames > 0) line_.Place(StreamView{}, frames, 0, kNoRealTime, false);
}

std::int64_t RenderOutput::NowUs() {
    return line_.FramesToUs(LogicalFrames());
}

void RenderOutput::AdvanceTo(std::int64_t logicalUs) {
    line_.AdvanceTo(line_.UsToFrames(logicalUs));
}

void RenderOutput::Finish() {
    SilenceUntil(LogicalFrames());
}

}  // namespace keylark
