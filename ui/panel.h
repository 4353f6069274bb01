// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

#include <QColor>
#include <QLabel>

namespace keylark {

// A raised panel with a centred caption in black and a background colour of its own (Panel1,
// Panel2).
class Panel : public QLabel {
  public:
    explicit Panel(const QString& name, QWidget* parent = nullptr);

    void SetColour(const QColor& colour);
    QColor Colour() const;
};

}  // namespace keylark
