// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

namespace keylark {

// A thread that feeds a sound stream must write in time even on a machine that is busy with
// other work: it asks for a low real-time priority (it only ever runs briefly and then blocks in
// the stream), or failing that a better nice level; where neither is allowed it runs as it is.
void RaiseFeederPriority();

// A device behind a pipe (ALSA's file device) whose reader has gone fails the write instead of
// ending the program: the signal is held back on the calling thread, the one that writes the
// stream.
void HoldBackBrokenPipe();

}  // namespace keylark
