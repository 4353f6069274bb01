// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "practice/print_practice_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryFile>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>

#include "keying/keylark_error.h"

namespace keylark {
namespace {

// Device pixels at kPrintDpi from the top of the printable area.
constexpr int kTitleY = 50;
constexpr int kDateY = 150;
constexpr int kCountY = 200;
constexpr int kRuleY = 250;
constexpr int kSecondRuleX = 900;
constexpr int kFirstLineY = 400;
constexpr int kContinuedLineY = 0;  // where the lines go on, on the pages after the first

UiText PrintFailed() {
    return Tr("PrintPracticeText", "打印失败");
}

std::function<void(QPrintDialog&)>& DialogHook() {
    static std::function<void(QPrintDialog&)> hook;
    return hook;
}

// Removes an unfinished output file; a device or anything else that is not a plain file is left
// alone.
void RemoveUnfinished(const QString& path) {
    const QFileInfo info(path);
    if (info.isFile() && !info.isSymLink()) QFile::remove(path);
}

// Ends a job that failed part-way so that none of it is printed.
void AbortJob(QPrinter& printer, QPainter& painter) {
    const bool aborted = printer.abort();
    painter.end();
    // Output to a file cannot be called back: remove the unfinished file.
    if (!aborted && !printer.outputFileName().isEmpty()) RemoveUnfinished(printer.outputFileName());
}

// Copies the finished printout to where the user asked for it. Every write is checked, the last
// one when the file is flushed and closed: a disk that is full part-way is a failure.
void PutInPlace(const QString& from, const QString& to) {
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw KeylarkError(PrintFailed());
    }
    bool ok = true;
    while (ok && !in.atEnd()) {
        const QByteArray block = in.read(64 * 1024);
        ok = !block.isEmpty() && out.write(block) == block.size();
    }
    ok = ok && in.error() == QFileDevice::NoError && out.flush();
    out.close();
    if (!ok || out.error() != QFileDevice::NoError) {
        RemoveUnfinished(to);
        throw KeylarkError(PrintFailed());
    }
}

// Prints on the printer as it is set up.
void PrintOn(QPrinter& printer, const PracticePrintout& printout);

}  // namespace

void PrintPracticeText(QPrinter& printer, const PracticePrintout& printout) {
    const QString target = printer.outputFileName();
    if (printer.outputFormat() != QPrinter::PdfFormat || target.isEmpty()) {
        PrintOn(printer, printout);
        return;
    }
    // The PDF writer does not tell whether its writes reached the file: the printout is made in
    // a file of our own and copied to its place with every write checked.
    QTemporaryFile made(QDir::temp().filePath(QStringLiteral("keylark-print-XXXXXX.pdf")));
    if (!made.open()) throw KeylarkError(PrintFailed());
    made.close();
    printer.setOutputFileName(made.fileName());
    try {
        PrintOn(printer, printout);
    } catch (...) {
        printer.setOutputFileName(target);
        throw;
    }
    printer.setOutputFileName(target);
    PutInPlace(made.fileName(), target);
}

namespace {

void PrintOn(QPrinter& printer, const PracticePrintout& printout) {
    // A printer of 1200 dpi would put the header lines 1 mm apart, on top of each other.
    printer.setResolution(kPrintDpi);
    QPainter painter;
    if (!painter.begin(&printer)) throw KeylarkError(PrintFailed());

    // The canvas's own typeface at the text box's size; the height in printer pixels is rounded
    // once and is also the line advance.
    const int lineHeight =
        static_cast<int>(std::lround(printout.pointSize * printer.resolution() / 72.0));
    QFont font = painter.font();
    font.setPixelSize(lineHeight > 0 ? lineHeight : 1);
    // Glyph for glyph: the printout shows the practice characters, no ligatures.
    font.setStyleStrategy(QFont::PreferNoShaping);
    painter.setFont(font);
    painter.setPen(printout.colour);
    const QFontMetrics metrics(font, &printer);
    const int ascent = metrics.ascent();
    // A line reaches from its top to the font's descent below the baseline, which may lie
    // below the line advance.
    const int lineReach = std::max(lineHeight, metrics.height());
    // Text is placed by the top of its line, not by its baseline.
    auto draw = [&](int x, int y, const QString& text) { painter.drawText(x, y + ascent, text); };

    draw(0, kTitleY, QStringLiteral("Keylark"));
    draw(0, kDateY, QCoreApplication::translate("PrintPracticeText", "日期 : ") + printout.date);
    draw(0, kCountY,
         QCoreApplication::translate("PrintPracticeText", "字符数量 : ") +
             QString::number(printout.length8));
    const QString rule(63, QLatin1Char('_'));
    draw(0, kRuleY, rule);
    draw(kSecondRuleX, kRuleY, rule);

    // A line that would not fit whole on the page starts the next page (unless the page is
    // still empty: a page lower than one line takes a line each).
    const int pageHeight = printer.height();
    int y = kFirstLineY;
    for (const QString& line : printout.lines) {
        if (y + lineReach > pageHeight && y > kContinuedLineY) {
            if (!printer.newPage()) {
                AbortJob(printer, painter);
                throw KeylarkError(PrintFailed());
            }
            y = kContinuedLineY;
        }
        draw(0, y, line);
        y += lineHeight;
    }

    if (!painter.end()) {
        if (!printer.outputFileName().isEmpty()) RemoveUnfinished(printer.outputFileName());
        throw KeylarkError(PrintFailed());
    }
}

}  // namespace

bool ChoosePrinter(QPrinter& printer, QWidget* owner) {
    QPrintDialog dialog(&printer, owner);
    if (const auto& hook = DialogHook()) {
        QPointer<QPrintDialog> guard(&dialog);
        QTimer::singleShot(0, &dialog, [guard, hook] {
            if (guard) hook(*guard);
        });
    }
    return dialog.exec() == QDialog::Accepted;
}

void SetPrintDialogOpenHook(std::function<void(QPrintDialog& dialog)> hook) {
    DialogHook() = std::move(hook);
}

}  // namespace keylark
