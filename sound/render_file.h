// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The practice text keyed into an audio file: the one way the command line and the window
// render.

#include <string>

#include "sound/audio_file.h"
#include "sound/render_keyer.h"

namespace keylark {

// Keys the settings' text into the file `path`, its format taken from the extension, at the
// window's stream rate. The file appears complete or not at all. Throws KeylarkError (a name
// with no format, settings the window would refuse, a file or encoder failure) and
// RenderCancelled.
RenderResult RenderToFile(const RenderSettings& settings, const std::string& path,
                          const RenderWatch& watch = {});

}  // namespace keylark
