// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The practice text keyed into an audio file: the one way the command line and the window
// render.

#include <string>

#include "sound/audio_file.h"
#include "sound/render_keyer.h"

namespace keylark {

// The file's rate for the settings and the format: the settings' own, or the format's default.
std::int32_t FileRateOf(const RenderSettings& settings, AudioFileFormat format);

// Whether a tone of `frequencyHz` can be held in a file at `fileRate` [Hz]: below half the
// rate (at or above it the tone would fold over to another pitch, or be filtered away).
constexpr bool ToneFitsFileRate(std::int64_t frequencyHz, std::int64_t fileRate) {
    return 2 * frequencyHz < fileRate;
}

// Refuses a file the settings cannot be written into (KeylarkError): a file rate outside
// kLowestFileRate..kHighestFileRate, or one too low for the tone (ToneFitsFileRate). The
// keying settings are CheckRenderSettings's.
void CheckFileSettings(const RenderSettings& settings, AudioFileFormat format);

// Keys the text (the settings' own, or `text`) into the file `path`, its format taken from the
// extension, at FileRateOf. The file appears complete or not at all. Throws KeylarkError (a name
// with no format, settings the window would refuse, a file or encoder failure) and
// RenderCancelled.
RenderResult RenderToFile(const RenderSettings& settings, const std::string& path,
                          const RenderWatch& watch = {});
RenderResult RenderToFile(const RenderSettings& settings, RenderText& text, const std::string& path,
                          const RenderWatch& watch = {});

}  // namespace keylark
