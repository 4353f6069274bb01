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
        failure_ = {};
        if (const int error = snd_pcm_open(&pcm_, kDevice, SND_PCM_STREAM_PLAYBACK, 0); error < 0) {
            pcm_ = nullptr;
            Refused(error);
            return false;
        }
        const auto latencyUs =
            static_cast<unsigned>(std::int64_t{bufferFrames} * 1'000'000 / sampleRate);
        if (const int error =
                snd_pcm_set_params(pcm_, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                                   static_cast<unsigned>(sampleRate), 1, latencyUs);
            error < 0) {
            Refused(error);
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

    // A device written directly keeps what it was given when its writes are held: it plays on
    // from where it stood.
    bool CatchesUp() const override { return false; }

    std::string Name() const override { return "ALSA"; }
    OpenFailure Failure() const override { return failure_; }

  private:
    void Refused(int error) {
        failure_ = {"ALSA", kDevice, OpenFailure::Why::Other, snd_strerror(error)};
        switch (-error) {
            case ENOENT:
            case ENODEV:
            case ENXIO:
                failure_.why = OpenFailure::Why::NoDevice;
                break;
            case EBUSY:
            case EAGAIN:
                failure_.why = OpenFailure::Why::Busy;
                break;
            case EACCES:
            case EPERM:
                failure_.why = OpenFailure::Why::NoAccess;
                break;
            case EINVAL:
                failure_.why = OpenFailure::Why::NotSupported;
                break;
            case ECONNREFUSED:
                failure_.why = OpenFailure::Why::NoServer;
                break;
            default:
                break;
        }
    }
    static constexpr const char* kDevice = "default";
    snd_pcm_t* pcm_ = nullptr;
    OpenFailure failure_;
};

}  // namespace

std::unique_ptr<AudioBackend> MakeAlsaBackend() {
    return std::make_unique<AlsaBackend>();
}

}  // namespace keylark
