// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// What the output streams were given, for a measurement beside a recording of what was heard:
// every frame written, at its stream position, when, and what the server said meanwhile. Stream
// N (from 1, one per open) goes to DIR/stream-N.s16 (its frames, 16-bit mono, at their stream
// positions; a rewrite lies over what it replaced) and DIR/stream-N.log, one line per event,
// times in µs of the monotonic clock:
//
//   open T RATE NAME          the stream opened
//   write POS FRAMES T0 T1    FRAMES written at stream position POS: the call began at T0 and
//                             returned at T1
//   rewrite POS FRAMES T      written again from POS on
//   played POS T              the server said it had played up to POS (when that changed)
//   underflows N T            the server said it ran short of frames N times (when that changed)
//   failed T                  the stream was closed after its server went or gave no room
//   close T                   the stream was closed
//
// The default audio output logs its streams where KEYLARK_STREAM_LOG names a directory.

#include <string>
#include <vector>

#include "sound/audio_backend.h"

namespace keylark {

// The backends that `backends` make, their streams logged into `dir` (numbered across them all).
std::vector<AudioBackendFactory> LoggedBackends(std::vector<AudioBackendFactory> backends,
                                                const std::string& dir);

}  // namespace keylark
