// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "ui/memo_printout.h"

#include <QDate>
#include <QLocale>
#include <cmath>

#include "ui/practice_memo.h"

namespace keylark {

PracticePrintout MemoPrintout(const PracticeMemo& memo) {
    PracticePrintout out;
    out.lines = memo.LaidOutLines();
    out.length8 = memo.View().Length();
    // The box's font is given in pixels of the screen; the printer takes it in points.
    const QFont font = memo.font();
    const double dpi = memo.logicalDpiY();
    const double px = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * dpi / 72.0;
    out.pointSize = static_cast<int>(std::lround(px * 72.0 / dpi));
    out.colour = memo.palette().color(QPalette::Text);
    out.date = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    return out;
}

}  // namespace keylark
