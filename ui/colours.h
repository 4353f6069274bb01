// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

#include <QColor>
#include <QWidget>

#include "keying/sequencer_ports.h"

namespace keylark {

// The window's colours: the fixed ones by their RGB values, the two system colours from the
// application's palette.
QColor ToQColor(Colour colour);

// The background of a text that the program colours and that has no background colour of its
// own (the practice text once the program has set its colour, the local address): white.
QColor ProgramTextBackground();

// Gives a control whose colours the program sets its whole colour set, in every state: the text,
// the background and the selection (white on navy), so that the desktop's palette (a dark one,
// say) never shows the program's text on a background the program did not choose.
void SetProgramColours(QWidget* widget, const QColor& text, const QColor& background);

// Gives the control the desktop's colours again.
void SetDesktopColours(QWidget* widget);

}  // namespace keylark
