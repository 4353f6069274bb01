// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

namespace keylark {

class TForm1;

// Gives every control of the main window the name that a screen reader announces, in the
// window's language: a field the caption of its label (or of its group), a button its caption,
// the character display and the two counters their roles. Called once from the constructor.
void NameAccessibleControls(TForm1& form);

}  // namespace keylark
