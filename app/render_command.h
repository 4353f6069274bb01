// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// keylark --render: the practice text keyed into an audio file, without a display.

#include <QString>

#include "app/command_line.h"
#include "sound/render_keyer.h"

namespace keylark {

// The settings a request asks for: the window's start settings with the given options typed
// into their fields, under the fields' rules (at most as many characters as the field holds;
// the frequency at most 5000, the sample rate at least 3000; the speed copied into the
// spacing). The text is left empty. Throws KeylarkError with the field's message.
RenderSettings RenderSettingsOf(const RenderRequest& request);

// Exit statuses of a render besides 0.
inline constexpr int kRenderFailedStatus = 1;  // the text or the file could not be read or written

// Runs the request: reads the text (UTF-8, from the file or the standard input, less the line
// break that ends its last line), renders it, and writes messages to stderr prefixed with
// `program` (a progress line too while stderr is a terminal). Returns the exit status: 0 when the
// file is written (also when the text stopped at a character not in the table, which is said),
// kUsageExitStatus for settings the window refuses or a name of no format, kRenderFailedStatus
// for a text or file that fails. Interrupted (SIGINT, SIGTERM), it removes what it was writing
// and ends by that signal.
int RunRender(const RenderRequest& request, const QString& program);

}  // namespace keylark
