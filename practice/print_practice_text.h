// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// Printing the practice text: a short header (title, date, character count) and the text box's
// lines as the box lays them out (read off the box by MemoPrintout in ui/).

#include <QColor>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QPrintDialog;
class QPrinter;
class QWidget;

namespace keylark {

// What one printout shows.
struct PracticePrintout {
    QStringList lines;          // the text box's lines, wrapped at its width
    std::int32_t length8 = 0;   // the whole text's length in 8-bit positions (a line break is 2)
    int pointSize = 10;         // the text box font's size [pt]
    QColor colour = Qt::black;  // the text box font's colour
    QString date;               // today, in the system's short date format
};

// The resolution every printout is drawn at, whatever the printer's own [dpi]: the layout's
// positions are printer pixels at this resolution (title, date and count 8 and 4 mm apart).
inline constexpr int kPrintDpi = 300;

// Prints on a printer that has been chosen and set up, at kPrintDpi. A printer that fails, at the
// start or part-way, makes this throw KeylarkError; a job that has begun is aborted first, and
// output to a file that could not be finished is removed, so nothing half-printed is left behind.
// A PDF file is made apart and copied to its place with every write checked: a file that cannot
// take it (a full disk) fails the same way; a printout that fails leaves a file that was there as
// it was.
void PrintPracticeText(QPrinter& printer, const PracticePrintout& printout);

// The system's print dialog, owned by `owner`; returns false when the user cancels.
bool ChoosePrinter(QPrinter& printer, QWidget* owner);

// Tests: a hook that receives every print dialog once it is open (inside its own event loop) and
// accepts or rejects it itself. An empty hook removes it.
void SetPrintDialogOpenHook(std::function<void(QPrintDialog& dialog)> hook);

}  // namespace keylark
