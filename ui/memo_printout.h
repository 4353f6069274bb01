// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

#include "practice/print_practice_text.h"

namespace keylark {

class PracticeMemo;

// Reads the printout off the practice text box as it stands: its lines as it wraps them.
PracticePrintout MemoPrintout(const PracticeMemo& memo);

}  // namespace keylark
