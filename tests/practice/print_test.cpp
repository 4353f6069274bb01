// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The printout as it comes out of the printer: printed to PDF and read back with pdftotext.

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "keying/keylark_error.h"
#include "practice/print_practice_text.h"
#include "tests/practice/pdf_words.h"
#include "tests/ui/gui_test_main.h"

using namespace keylark;
using keylark::testing::PdfPage;
using keylark::testing::ReadPdf;

namespace {

// A printer that cannot start a second page.
class NoSecondPagePrinter : public QPrinter {
  public:
    using QPrinter::QPrinter;
    bool newPage() override { return false; }
};

void ToPdf(QPrinter& printer, const QString& path, int dpi) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(dpi);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setOutputFileName(path);
}

PracticePrintout Printout(QStringList lines, std::int32_t length8) {
    PracticePrintout p;
    p.lines = std::move(lines);
    p.length8 = length8;
    p.pointSize = 10;
    p.colour = Qt::black;
    p.date = QStringLiteral("2026/12/22");
    return p;
}

}  // namespace

class PrintTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { QVERIFY(dir_.isValid()); }

    void headerAndLines();
    void lineAdvanceFollowsThePointSize_data();
    void lineAdvanceFollowsThePointSize();
    void linesContinueOnTheNextPage();
    void emptyTextPrintsTheHeader();
    void printsInTheTextColour_data();
    void printsInTheTextColour();
    void failingPrinterThrowsAndLeavesNothing();

  private:
    // Prints on a printer of `dpi` and reads the pages back in the pixels of the layout.
    std::vector<PdfPage> Print(const PracticePrintout& printout, int dpi = 1200) {
        QPrinter printer(QPrinter::HighResolution);
        ToPdf(printer, Path(), dpi);
        PrintPracticeText(printer, printout);
        pageHeight_ = printer.height();
        return ReadPdf(Path(), kPrintDpi,
                       printer.pageLayout().paintRectPixels(kPrintDpi).topLeft());
    }
    QString Path() const { return dir_.filePath(QStringLiteral("out.pdf")); }

    QTemporaryDir dir_;
    int pageHeight_ = 0;
};

void PrintTest::headerAndLines() {
    const auto pages = Print(Printout({"cq de fifty", "second line", ""}, 123));
    QCOMPARE(pages.size(), std::size_t(1));
    const PdfPage& p = pages[0];
    QCOMPARE(p.LineAt(50), "Keylark");
    QCOMPARE(p.LineAt(150), "日期 : 2026/12/22");
    QCOMPARE(p.LineAt(200), "字符数量 : 123");
    // Printed glyph for glyph: "fi" stays two letters.
    QCOMPARE(p.LineAt(400), "cq de fifty");
    QCOMPARE(p.LineAt(442), "second line");
    int rules = 0;
    for (const auto& w : p.words) {
        if (w.text == "Keylark")
            QVERIFY2(std::abs(w.left) < 2, qPrintable(QString::number(w.left)));
        if (w.text == QString(63, QLatin1Char('_'))) {
            QVERIFY(std::abs(w.top - 250) < 3);
            QVERIFY2(std::abs(w.left) < 2 || std::abs(w.left - 900) < 2,
                     qPrintable(QString::number(w.left)));
            ++rules;
        }
    }
    QCOMPARE(rules, 2);
}

void PrintTest::lineAdvanceFollowsThePointSize_data() {
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<int>("dpi");      // the printer's own
    QTest::addColumn<int>("advance");  // [px at 300 dpi]
    QTest::newRow("10 pt, printer of 1200 dpi") << 10 << 1200 << 42;
    QTest::newRow("10 pt, printer of 600 dpi") << 10 << 600 << 42;
    QTest::newRow("10 pt, printer of 300 dpi") << 10 << 300 << 42;
    QTest::newRow("10 pt, printer of 72 dpi") << 10 << 72 << 42;
    QTest::newRow("12 pt") << 12 << 1200 << 50;
    QTest::newRow("8 pt") << 8 << 1200 << 33;
}

void PrintTest::lineAdvanceFollowsThePointSize() {
    QFETCH(int, pointSize);
    QFETCH(int, dpi);
    QFETCH(int, advance);
    PracticePrintout printout = Printout({"first", "second", "third"}, 0);
    printout.pointSize = pointSize;
    const auto pages = Print(printout, dpi);
    QCOMPARE(pages.size(), std::size_t(1));
    QCOMPARE(pages[0].LineAt(400), "first");
    QCOMPARE(pages[0].LineAt(400 + advance), "second");
    QCOMPARE(pages[0].LineAt(400 + 2 * advance), "third");
    // At the text box's 10 pt the header's lines stand apart (8 and 4 mm between them), on
    // every printer, and above the first line of text.
    if (pointSize == 10) {
        const QString overlap = testing::OverlapOfLines(pages[0], {50, 150, 200, 250, 400});
        QVERIFY2(overlap.isEmpty(), qPrintable(overlap));
    }
}

void PrintTest::linesContinueOnTheNextPage() {
    QStringList lines;
    for (int i = 1; i <= 100; ++i) lines << QStringLiteral("L%1").arg(i, 3, 10, QLatin1Char('0'));
    const auto pages = Print(Printout(lines, 500));
    QCOMPARE(pages.size(), std::size_t(2));
    const int advance = 42;  // 10 pt at 300 dpi
    int onFirst = 0;         // the lines that fit below the header, their descent included
    for (const auto& w : pages[0].words) onFirst += w.text.startsWith('L') ? 1 : 0;
    QVERIFY(onFirst >= (pageHeight_ - 400) / advance - 1);
    QStringList printed;
    for (std::size_t n = 0; n < pages.size(); ++n) {
        double lastTop = -1;
        for (const auto& w : pages[n].words) {
            if (!w.text.startsWith('L')) continue;
            printed << w.text;
            // Whole lines only: nothing reaches past the bottom of the printable area.
            QVERIFY2(w.bottom <= pageHeight_, qPrintable(w.text));
            if (lastTop >= 0) QVERIFY(std::abs(w.top - lastTop - advance) < 1.5);
            lastTop = w.top;
        }
    }
    QCOMPARE(printed, lines);
    // The header is on the first page only; the second starts at its top.
    QCOMPARE(pages[1].LineAt(0), lines[onFirst]);
    QVERIFY(pages[1].LineAt(50).isEmpty());
}

void PrintTest::emptyTextPrintsTheHeader() {
    const auto pages = Print(Printout({""}, 0));
    QCOMPARE(pages.size(), std::size_t(1));
    QCOMPARE(pages[0].LineAt(200), "字符数量 : 0");
    QCOMPARE(pages[0].words.size(), std::size_t(1 + 3 + 3 + 2));  // title, date, count, rules
}

void PrintTest::printsInTheTextColour_data() {
    QTest::addColumn<QColor>("colour");
    QTest::newRow("cream") << QColor(255, 251, 240);
    QTest::newRow("black") << QColor(0, 0, 0);
    QTest::newRow("red") << QColor(255, 0, 0);
}

// The page rendered back to pixels: the text is in the given colour, and nothing is darker.
void PrintTest::printsInTheTextColour() {
    QFETCH(QColor, colour);
    PracticePrintout printout = Printout({"MMMMMMMMMM"}, 10);
    printout.colour = colour;
    Print(printout);
    const QString png = dir_.filePath(QStringLiteral("page"));
    QCOMPARE(QProcess::execute(QStringLiteral("pdftoppm"),
                               {"-r", "100", "-png", "-singlefile", Path(), png}),
             0);
    const QImage image(png + ".png");
    QVERIFY(!image.isNull());
    bool found = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            QVERIFY(c.red() >= colour.red() - 2 && c.green() >= colour.green() - 2 &&
                    c.blue() >= colour.blue() - 2);
            if (std::abs(c.red() - colour.red()) <= 2 &&
                std::abs(c.green() - colour.green()) <= 2 &&
                std::abs(c.blue() - colour.blue()) <= 2) {
                found = true;
            }
        }
    }
    QVERIFY(found);
}

void PrintTest::failingPrinterThrowsAndLeavesNothing() {
    QStringList lines;
    for (int i = 0; i < 100; ++i) lines << QStringLiteral("line");

    // Fails part-way, at the second page: the job is abandoned and no file is left.
    QFile::remove(Path());
    NoSecondPagePrinter partWay(QPrinter::HighResolution);
    ToPdf(partWay, Path(), 600);
    QVERIFY_THROWS_EXCEPTION(KeylarkError, PrintPracticeText(partWay, Printout(lines, 500)));
    QVERIFY(!QFile::exists(Path()));

    // One page is all this text needs: the same printer prints it.
    PrintPracticeText(partWay, Printout({"line"}, 4));
    QVERIFY(QFile::exists(Path()));

    // Cannot start at all.
    QPrinter nowhere(QPrinter::HighResolution);
    ToPdf(nowhere, dir_.filePath(QStringLiteral("no/such/dir/out.pdf")), 600);
    try {
        PrintPracticeText(nowhere, Printout({"line"}, 4));
        QFAIL("no failure");
    } catch (const KeylarkError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), "打印失败");
    }

    // A file every write to which fails (a full disk): not printed, and said so.
    QPrinter full(QPrinter::HighResolution);
    ToPdf(full, QStringLiteral("/dev/full"), 600);
    try {
        PrintPracticeText(full, Printout(lines, 500));
        QFAIL("no failure");
    } catch (const KeylarkError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), "打印失败");
    }
    QVERIFY(QFileInfo(QStringLiteral("/dev/full")).exists());
    QCOMPARE(full.outputFileName(), QStringLiteral("/dev/full"));
}

KEYLARK_GUI_TEST_MAIN(PrintTest)
#include "print_test.moc"
