// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// keylark --render: the practice text keyed into an audio file, without a display.

#include <QString>

#include "app/command_line.h"
#include "sound/audio_file.h"
#include "sound/render_keyer.h"

namespace keylark {

// The settings a request asks for: the window's start settings with the given options typed
// into their fields (at most as many characters as the field holds; the speed copied into the
// spacing). A value the window's field would change is refused instead: a frequency of 0 or
// below or above 5000, a sample rate below 3000. The tone is checked against both rates: below
// half the tone's sample rate (--rate; above it the tone's samples fold over to another pitch)
// and below half the file's (--file-rate, by default the format's). The text is left empty.
// Throws KeylarkError with a message that begins with the option given ("--freq：...").
RenderSettings RenderSettingsOf(const RenderRequest& request, AudioFileFormat format);

// Exit statuses of a render besides 0 (the whole text is in the file) and kUsageExitStatus (the
// command line or a value refused; nothing written).
inline constexpr int kRenderFailedStatus = 1;  // the text or the file could not be read or written
// The file is written but ends before the text does: at a character where the window goes back
// to the start of the text (a line break, a character not in the code table).
inline constexpr int kRenderStoppedStatus = 3;

// Runs the request: reads the text as it renders (UTF-8, from the file or the standard input,
// less the line break that ends its last line; a piece at a time, so that memory does not grow
// with the text), and writes messages to stderr prefixed with `program` (a progress line too
// while stderr is a terminal). Returns the exit status: 0 when the file holds the whole text,
// kRenderStoppedStatus when it ends where the window would go back (which is said, with the
// character and its position), kUsageExitStatus for options refused or a name of no format,
// kRenderFailedStatus for a text or file that fails. Interrupted (SIGINT, SIGTERM), it removes
// what it was writing and ends by that signal.
int RunRender(const RenderRequest& request, const QString& program);

}  // namespace keylark
