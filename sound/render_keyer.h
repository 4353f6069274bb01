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
#include <string_view>

#include "keying/field_rules.h"
#include "keying/ui_text.h"
#include "sound/element_output.h"
#include "sound/render_output.h"

namespace keylark {

// The window's settings that shape what is keyed, as the fields hold them (their texts, read by
// the engine as the window's fields are read); the window's when it opens, with no text. The
// file's own rate is the render's: the window's stream rate does not bind a file.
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
    // The rate of the audio file [Hz]; 0: the one that suits its format (DefaultFileRate).
    std::int32_t fileRate = 0;
};

// The practice text as a render reads it, piece by piece, so that a text far longer than the
// memory a render may take (a book, a text piped in) is keyed as it comes: the keyer holds a
// window of a few thousand characters of it, never the whole.
class RenderText {
  public:
    virtual ~RenderText() = default;
    // The next piece of the text; empty once the text has ended. A piece may end anywhere
    // between two characters (also between the CR and LF of a line break).
    virtual std::u32string Read() = 0;
    // The text's length in 8-bit positions, as the window counts (of KeyableText(text) when
    // `keyable`); -1 when it is not known before the end (a text that streams in).
    virtual std::int64_t Length8(bool keyable) const {
        (void)keyable;
        return -1;
    }
};

// A text held in memory (the window's, a test's), handed out in pieces.
class HeldText final : public RenderText {
  public:
    explicit HeldText(std::u32string_view text) : text_(text) {}
    std::u32string Read() override;
    std::int64_t Length8(bool keyable) const override;

  private:
    std::u32string_view text_;
    std::size_t at_ = 0;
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
    std::int64_t position = 0;  // 1-based, in 8-bit positions as the window counts
    std::u32string character;   // the character there (CR for a line break)
};

// The message for such a stop.
UiText RenderStopMessage(const RenderStop& stop);

struct RenderResult {
    std::int64_t frames = 0;  // length of the audio [frames at the output's rate]
    std::optional<RenderStop> stop;
    // The most of the text the keyer held at once [8-bit positions].
    std::int32_t mostHeld = 0;
};

// What a run tells and asks as it goes: after each step, the position keyed and the text's
// length (8-bit positions; -1 when the text's length is not known) and the frames so far.
// Throws RenderCancelled when `cancel` is set.
struct RenderWatch {
    std::function<void(std::int64_t position, std::int64_t length, std::int64_t frames)> progress;
    const std::atomic<bool>* cancel = nullptr;
    // How much of the text the keyer holds at once [8-bit positions] (tests make it small so
    // that a short text is let go of and read in as a book is).
    std::int32_t heldPositions = 65536;
};

class RenderCancelled : public std::exception {
  public:
    const char* what() const noexcept override { return "cancelled"; }
};

// The silence a file ends with, after its last character or where the run stopped: one word
// space (the settings' WordGapMs), so that files played one after the other do not run
// together, and at least kShortestClosingMs, so that a decoder has the time to end the last
// character (multimon-ng needs 350 to 380 ms after the last tone, at 12 wpm as at 20 wpm).
inline constexpr std::int32_t kShortestClosingMs = 500;

// Keys the text with the settings into `output` and finishes it with the closing silence. Throws
// KeylarkError with the engine's message when keying fails, RenderCancelled on a cancel. The
// calling thread's Amplitude and SampleRate are the run's: a renderer on a thread of its own
// leaves the window's alone.
RenderResult RenderKeying(const RenderSettings& settings, RenderText& text, RenderOutput& output,
                          const RenderWatch& watch = {});
// The same for the settings' own text.
RenderResult RenderKeying(const RenderSettings& settings, RenderOutput& output,
                          const RenderWatch& watch = {});

}  // namespace keylark
