// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "sound/resample.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>

namespace keylark {
namespace {

// libsamplerate takes ratios up to 256; larger steps are made in stages.
constexpr double kMaxRatio = 256.0;

// Works through the ratio in stages, each within kMaxRatio: 480, for instance, is done as 256 and
// then 1.875. An error from libsamplerate gives an empty vector, which ToStreamFrames turns into
// silence of the full length.
std::vector<float> Resample(std::vector<float> in, double ratio) {
    while (!in.empty() && std::abs(ratio - 1.0) > 1e-12) {
        const double step = std::clamp(ratio, 1.0 / kMaxRatio, kMaxRatio);
        ratio /= step;
        // The 16 spare frames leave room beyond the computed length; the resize below cuts back to
        // what was generated.
        std::vector<float> out(static_cast<std::size_t>(std::ceil(in.size() * step)) + 16);
        SRC_DATA data{};
        data.data_in = in.data();
        data.input_frames = static_cast<long>(in.size());
        data.data_out = out.data();
        data.output_frames = static_cast<long>(out.size());
        data.src_ratio = step;
        if (src_simple(&data, SRC_SINC_FASTEST, 1) != 0) return {};
        out.resize(static_cast<std::size_t>(data.output_frames_gen));
        in = std::move(out);
    }
    return in;
}

}  // namespace

std::int64_t StreamFrameCount(std::int64_t samples, std::int32_t sampleRate,
                              std::int32_t streamRate) {
    if (samples <= 0 || sampleRate <= 0) return 0;
    // Doubling both sides and adding one divisor's half rounds in integers: 2 samples at 11025 Hz
    // on a 48000 Hz stream give (192000 + 11025) / 22050 = 9, for 8.7 exactly.
    return (samples * streamRate * 2 + sampleRate) / (std::int64_t{2} * sampleRate);
}

std::optional<std::vector<std::int16_t>> ToStreamFrames(const PcmBlock& block,
                                                        std::int32_t streamRate) {
    if (block.sampleRate <= 0 || (block.bitsPerSample != 8 && block.bitsPerSample != 16)) {
        return std::nullopt;
    }
    const std::size_t bytesPerSample = block.bitsPerSample / 8;
    // An odd last byte of a 16-bit block is dropped here, which keeps the read of byte 2 * i + 1
    // in range.
    const std::size_t n = block.bytes.size() / bytesPerSample;
    const auto frames = static_cast<std::size_t>(
        StreamFrameCount(static_cast<std::int64_t>(n), block.sampleRate, streamRate));
    std::vector<std::int16_t> result(frames, 0);
    // A block too short to round to one frame gives an empty result, distinct from the nullopt of
    // a refused format.
    if (frames == 0) return result;

    std::vector<float> in(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (block.bitsPerSample == 8) {
            in[i] = (static_cast<float>(block.bytes[i]) - 127.0f) / 128.0f;
        } else {
            // Low byte first: 0x00, 0x80 becomes -32768, hence -1.0 before the gain.
            const auto v = static_cast<std::int16_t>(
                static_cast<std::uint16_t>(block.bytes[2 * i] | (block.bytes[2 * i + 1] << 8)));
            in[i] = static_cast<float>(v) / 32768.0f;
        }
        in[i] *= static_cast<float>(kStreamGain);
    }
    const std::vector<float> out =
        block.sampleRate == streamRate
            ? std::move(in)
            : Resample(std::move(in), static_cast<double>(streamRate) / block.sampleRate);
    // The resampler may make a few frames more or fewer than computed: extra ones are cut, lacking
    // ones stay 0, so the length always matches StreamFrameCount.
    const std::size_t copied = std::min(out.size(), frames);
    for (std::size_t i = 0; i < copied; ++i) {
        // Clamped before the cast, since 1.0 would scale to 32768, one past the 16-bit maximum.
        const float v = std::clamp(out[i] * 32768.0f, -32768.0f, 32767.0f);
        result[i] = static_cast<std::int16_t>(std::lround(v));
    }
    return result;
}

const std::vector<std::int16_t>& StreamFrameConverter::Convert(const PcmBlock& block) {
    const bool tone = block.bitsPerSample == 8;
    if (tone) {
        for (auto it = kept_.begin(); it != kept_.end(); ++it) {
            if (it->sampleRate == block.sampleRate &&
                std::equal(it->bytes.begin(), it->bytes.end(), block.bytes.begin(),
                           block.bytes.end())) {
                // A hit moves to the front, so that the back stays the least recently used. It is
                // moved out before the erase, which invalidates the iterator.
                if (it != kept_.begin()) {
                    Kept found = std::move(*it);
                    kept_.erase(it);
                    kept_.push_front(std::move(found));
                }
                return kept_.front().frames;
            }
        }
    }
    ++conversions_;
    std::vector<std::int16_t> frames =
        ToStreamFrames(block, streamRate_).value_or(std::vector<std::int16_t>{});
    // With keep_ at 0 this return also keeps pop_back below from running on an empty deque.
    if (!tone || keep_ == 0) {
        latest_ = std::move(frames);
        return latest_;
    }
    if (kept_.size() >= keep_) kept_.pop_back();
    kept_.push_front(
        {block.sampleRate, {block.bytes.begin(), block.bytes.end()}, std::move(frames)});
    return kept_.front().frames;
}

}  // namespace keylark
