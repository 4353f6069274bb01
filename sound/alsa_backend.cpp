// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// ALSA's "default" device, the fallback of the audio output where no PulseAudio server answers.

#include <alsa/asoundlib.h>

#include <cerrno>
#include <mutex>

#include "sound/audio_backend.h"

namespace keylark {
namespace {

// ALSA prints its errors to stderr unless an error handler is set; the program reports nothing.
void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsa() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(QuietAlsaError); });
}

class AlsaBackend final : public AudioBackend {
  public:
    ~AlsaBackend() override { Close(); }

    bool Open(std::int32_t sampleRate, std::int32_t bufferFrames) override {
        Close();
        SilenceAlsa();
        if (snd_pcm_open(&pcm_, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) {
            pcm_ = nullptr;
            return false;
        }
        const auto latencyUs =
            static_cast<unsigned>(std::int64_t{bufferFrames} * 1'000'000 / sampleRate);
        if (snd_pcm_set_params(pcm_, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                               static_cast<unsigned>(sampleRate), 1, latencyUs) < 0) {
            Close();
            return false;
        }
        return true;
    }

    bool Write(std::span<const std::int16_t> frames) override {
        if (pcm_ == nullptr) return false;
        const std::int16_t* data = frames.data();
        auto left = static_cast<snd_pcm_uframes_t>(frames.size());
        while (left > 0) {
            snd_pcm_sframes_t n = snd_pcm_writei(pcm_, data, left);
            if (n == -EAGAIN) continue;
            if (n < 0) {
                // An underrun or a suspend: recover once and go on.
                if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) return false;
                continue;
            }
            data += n;
            left -= static_cast<snd_pcm_uframes_t>(n);
        }
        return true;
    }

    void Close() override {
        if (pcm_ != nullptr) {
            snd_pcm_close(pcm_);
            pcm_ = nullptr;
        }
    }

    std::string Name() const override { return "alsa"; }

  private:
    snd_pcm_t* pcm_ = nullptr;
};

}  // namespace

std::unique_ptr<AudioBackend> MakeAlsaBackend() {
    return std::make_unique<AlsaBackend>();
}

}  // namespace keylark
