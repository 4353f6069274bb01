// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "ui/panel.h"

#include "ui/colours.h"

namespace keylark {

// Sets up a label as a raised panel that keeps no colour field: its background is read back from
// the widget's palette.
Panel::Panel(const QString& name, QWidget* parent) : QLabel(parent) {
    setObjectName(name);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAlignment(Qt::AlignCenter);
    // Without this a child label leaves its background unpainted and the parent shows through.
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
}

void Panel::SetColour(const QColor& colour) {
    SetProgramColours(this, ToQColor(Colour::Black), colour);
}

// Before any SetColour() this gives the inherited or default window colour.
QColor Panel::Colour() const {
    return palette().color(QPalette::Window);
}

}  // namespace keylark
