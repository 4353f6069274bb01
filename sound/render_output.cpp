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
      lineRate_(WindowStreamRate()),
      line_(TimeLineFormat{.rate = lineRate_}, kNoRealTime),
      silence_(kSilenceBlockFrames, 0),
      converter_(rate, 8) {}

std::int64_t RenderOutput::LineNow() {
    return line_.LogicalNow(StreamView{}, kNoRealTime);
}

std::int64_t RenderOutput::FileFrame(std::int64_t lineFrame) const {
    return (lineFrame * rate_ * 2 + lineRate_) / (std::int64_t{2} * lineRate_);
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
    // The sound's length on the time line, as the window's stream takes it (nothing for a block
    // that the stream cannot take either).
    const std::size_t bytesPerSample = block.bitsPerSample == 16 ? 2 : 1;
    const std::int64_t lineFrames =
        StreamFrameCount(static_cast<std::int64_t>(block.bytes.size() / bytesPerSample),
                         block.sampleRate, lineRate_);
    if (lineFrames <= 0 || (block.bitsPerSample != 8 && block.bitsPerSample != 16)) return;
    SilenceUntil(FileFrame(LineNow()));
    if (!frames.empty()) sink_.Write(frames);
    written_ += static_cast<std::int64_t>(frames.size());
    line_.Place(StreamView{}, SoundTimeLineFrames(lineFrames, lineRate_), 0, kNoRealTime, true);
}

void RenderOutput::Wait(std::int32_t ms) {
    const std::int64_t frames = WaitFrames(ms, lineRate_);
    if (frames > 0) line_.Place(StreamView{}, frames, 0, kNoRealTime, false);
}

std::int64_t RenderOutput::NowUs() {
    return line_.FramesToUs(LineNow());
}

void RenderOutput::AdvanceTo(std::int64_t logicalUs) {
    line_.AdvanceTo(line_.UsToFrames(logicalUs));
}

void RenderOutput::Finish() {
    SilenceUntil(FileFrame(LineNow()));
}

}  // namespace keylark
