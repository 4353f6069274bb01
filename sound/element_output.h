#pragma once

// The element output: dots, dashes and element gaps on the device chosen in the main window
// (sound card first, then speaker, each with its own test), and the volume setting.

#include <cstdint>

#include "keying/keying_timings.h"
#include "keying/playback_sequencer.h"
#include "keying/sequencer_ports.h"
#include "sound/sound_player.h"

namespace keylark {

// The volume of the sound card tones, 0..127, handed to PlayTone as its 8-bit amplitude. Owned
// by the user-interface thread.
extern std::int32_t Amplitude;

// The main window's creation: Amplitude := 7 (the slider starts at 120 but is not read here).
void ElementOutputFormCreate();

// The volume slider TrackBar1 changed: Amplitude := 127 − position (top end 0 is the loudest).
void TrackBar1Change(std::int32_t position);

// The range of frequencies the PC speaker takes [Hz]; outside it a beep sounds nothing and
// takes no time.
inline constexpr std::int32_t kSpeakerMinHz = 37;
inline constexpr std::int32_t kSpeakerMaxHz = 32767;

// What stands in for the PC speaker: a square wave of `frequencyHz` for `durationMs`, at a fixed
// level (the volume setting does not apply), played synchronously through `player`. A frequency
// outside kSpeakerMinHz..kSpeakerMaxHz or a duration <= 0 plays nothing and returns at once.
void SpeakerBeep(SoundPlayer& player, std::int32_t frequencyHz, std::int32_t durationMs);

// Where the element output reads the tone frequency and the timings at each call: the keying
// state of the playback sequencer, or any pair of variables that outlive the output.
struct KeyingSource {
    const std::int32_t* toneHz = nullptr;
    const KeyingTimings* timings = nullptr;

    static KeyingSource Of(const PlaybackSequencer& keyer) {
        return {&keyer.ToneHz, &keyer.Timings};
    }
};

// keylark::ElementOutput over the tone synthesis (sound card) and SpeakerBeep (speaker), with
// the element gap as a wait of the pacer. ToneHz and the timings are read from the source and
// the device choice from the panel at every call; a negative length is skipped (no sound, no
// wait). Sound card tones go through PlayTone, which must be connected (ConnectToneSynthesis).
class DeviceElementOutput final : public ElementOutput {
  public:
    DeviceElementOutput(const KeyingPanel& panel, SoundPlayer& speaker, Pacer& pacer);
    DeviceElementOutput(const KeyingPanel& panel, SoundPlayer& speaker, Pacer& pacer,
                        KeyingSource source);

    // Sets where ToneHz and the timings are read (for a sequencer built after this output).
    void Attach(KeyingSource source) { source_ = source; }
    void Attach(const PlaybackSequencer& keyer) { source_ = KeyingSource::Of(keyer); }

    void PlayDot() override;
    void PlayDash() override;
    void ElementGap() override;

  private:
    void PlayElement(std::int32_t lengthMs);
    const KeyingTimings& Timings() const;

    const KeyingPanel& panel_;
    SoundPlayer& speaker_;
    Pacer& pacer_;
    KeyingSource source_;
};

}  // namespace keylark
