// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The practice text keyed into a file: the window's keying engine (its sequencer, step and timer
// rules, element output, tone synthesis and speech) run on the renderer's time line, which never
// waits. One run from the start of the text, as a click on run after a clear keys it: the
// lead-in, then every character.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "keying/field_rules.h"
#include "keying/ui_text.h"
#include "sound/element_output.h"
#include "sound/render_output.h"

namespace keylark {

// The window's settings that shape what is keyed, as the fields hold them (their texts, read by
// the engine as the window's fields are read); the window's when it opens, with no text.
struct RenderSettings {
    std::u32string text;
    std::string frequency = kStartFrequencyText;    // Edit1 [Hz]
    std::string speed = kStartSpeedText;            // Edit2 [wpm]
    std::string spacing = kStartSpacingText;        // Edit3 [wpm]
    std::string sampleRate = kStartSampleRateText;  // Edit8 [Hz]
    std::int32_t amplitude = kStartAmplitude;       // 0..127, as the volume slider sets it
    bool speaker = false;                           // the speaker instead of the sound card
    bool speakBefore = false;
    bool speakAfter = false;
    // Skips the characters at which the window would go back to the lead-in, a line break
    // becoming a blank; otherwise the run stops at the first of them.
    bool skipUnknown = false;
};

// Refuses settings that the window would refuse at its first start or first tone, with the
// window's message (KeylarkError): a field that is no whole number, a speed or spacing of 0 or
// below, a frequency above 0.6 × the sample rate ("Sample rate %d  too Low"), and an amplitude
// outside 0..127. The field rules (keying/field_rules.h) are for the caller to apply before.
void CheckRenderSettings(const RenderSettings& settings);

// The text with what the keyer would go back at taken out: lowercased as the keyer lowercases
// it, every line break a blank, every other character that is not in the code table dropped.
std::u32string KeyableText(const std::u32string& text);

// Where a run stopped because the window would go back to the lead-in there.
struct RenderStop {
    std::int32_t position = 0;  // 1-based, in 8-bit positions as the window counts
    std::u32string character;   // the character there (CR for a line break)
};

// The message for such a stop.
UiText RenderStopMessage(const RenderStop& stop);

struct RenderResult {
    std::int64_t frames = 0;  // length of the audio [frames at the output's rate]
    std::optional<RenderStop> stop;
};

// What a run tells and asks as it goes: after each step, the position keyed and the text's
// length (8-bit positions) and the frames so far. Throws RenderCancelled when `cancel` is set.
struct RenderWatch {
    std::function<void(std::int32_t position, std::int32_t length, std::int64_t frames)> progress;
    const std::atomic<bool>* cancel = nullptr;
};

class RenderCancelled : public std::exception {
  public:
    const char* what() const noexcept override { return "cancelled"; }
};

// Keys the text with the settings into `output` (and finishes it). Throws KeylarkError with the
// engine's message when keying fails, RenderCancelled on a cancel. The calling thread's
// Amplitude and SampleRate are the run's: a renderer on a thread of its own leaves the window's
// alone.
RenderResult RenderKeying(const RenderSettings& settings, RenderOutput& output,
                          const RenderWatch& watch = {});

}  // namespace keylark
