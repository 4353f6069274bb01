// The PulseAudio stream of the audio output (libpulse-simple; PipeWire serves the same API).

#include <pulse/error.h>
#include <pulse/simple.h>

#include "sound/audio_backend.h"

namespace keylark {
namespace {

class PulseBackend final : public AudioBackend {
  public:
    ~PulseBackend() override { Close(); }

    bool Open(std::int32_t sampleRate, std::int32_t bufferFrames) override {
        Close();
        pa_sample_spec sampleSpec{};
        sampleSpec.format = PA_SAMPLE_S16LE;
        sampleSpec.rate = static_cast<std::uint32_t>(sampleRate);
        sampleSpec.channels = 1;
        const auto bytes = static_cast<std::uint32_t>(bufferFrames) * 2;
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = bytes;
        attr.prebuf = static_cast<std::uint32_t>(-1);
        // The server is asked to keep the buffer full and to ask for a quarter of it at a time.
        // (Half of it left the sink no latency of its own to work with: the server woke every
        // fraction of a millisecond.)
        attr.minreq = bytes / 4;
        attr.fragsize = static_cast<std::uint32_t>(-1);
        int error = 0;
        stream_ = pa_simple_new(nullptr, "Keylark", PA_STREAM_PLAYBACK, nullptr, "Morse",
                                &sampleSpec, nullptr, &attr, &error);
        return stream_ != nullptr;
    }

    bool Write(std::span<const std::int16_t> frames) override {
        if (stream_ == nullptr) return false;
        int error = 0;
        return pa_simple_write(stream_, frames.data(), frames.size_bytes(), &error) == 0;
    }

    void Close() override {
        if (stream_ != nullptr) {
            pa_simple_free(stream_);
            stream_ = nullptr;
        }
    }

    std::string Name() const override { return "pulse"; }

  private:
    pa_simple* stream_ = nullptr;
};

}  // namespace

std::unique_ptr<AudioBackend> MakePulseBackend() {
    return std::make_unique<PulseBackend>();
}

}  // namespace keylark
