// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The random groups and printing as the main window offers them: its buttons and menu items,
// the group size field, the print item with its dialog.

#include <QAction>
#include <QDate>
#include <QFile>
#include <QLocale>
#include <QMessageBox>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <functional>
#include <memory>
#include <set>

#include "keying/text8.h"
#include "tests/practice/pdf_words.h"
#include "tests/ui/group_lengths.h"
#include "tests/ui/gui_test_main.h"
#include "tests/ui/recorded_window.h"
#include "ui/memo_printout.h"
#include "ui/message_box.h"
#include "ui/unit1.h"

using namespace keylark;
using keylark::testing::GroupLengths;

namespace {

// Drives a main window in-process with simulated clicks, typing and triggered actions, and checks
// the practice text, the counts shown and the PDFs printed. A new window is built around every
// test, after hooks have been installed that record message boxes and print dialogs and answer
// them, so that no modal dialog waits for a user. A test that needs another answer from the print
// dialog installs its own hook before it triggers Print1. The generator tests reduce the text to
// its set of characters and its set of group lengths, because the drawn text itself cannot be
// predicted.
std::set<QChar> CharsOf(const QString& s) {
    return {s.begin(), s.end()};
}

}  // namespace

// Qt Test calls init and cleanup around each test function and again around each data row, so
// window, box list and dialog count start fresh every time. Only dir_ lives as long as the test
// object.
class PracticeWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void generatorsFromTheirControls_data();
    void generatorsFromTheirControls();
    void everyStartDrawsAfresh();
    void groupSizeTypedAppliesToTheButtonClickedNext();
    void emptyFillSetEmptiesTheBoxWithoutAChange();
    void azwith1RaisesAChangePerCharacter_data();
    void azwith1RaisesAChangePerCharacter();

    void printedLinesAreTheBoxLines();
    void printFromTheMenu();
    void cancelledDialogPrintsNothing();
    void failingPrinterShowsTheErrorBoxOnce();
    void playbackGoesOnWhileThePrintDialogIsOpen();

  private:
    TForm1& Form() { return window_->form; }
    void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // The next print dialog prints to this file, as if the user had chosen it.
    void PrintTo(const QString& path) {
        // The path is captured by value: the hook runs when Print1 is triggered, after this
        // function has returned and a temporary passed as the argument is gone.
        SetPrintDialogOpenHook([this, path](QPrintDialog& dialog) {
            ++dialogs_;
            dialog.printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog.printer()->setResolution(600);
            dialog.printer()->setOutputFileName(path);
            dialog.done(QDialog::Accepted);
        });
    }

    std::unique_ptr<testing::RecordedWindow> window_;
    // Texts of the message boxes in the order shown; a test that expects no error checks that it
    // is empty.
    std::vector<QString> boxes_;
    int dialogs_ = 0;
    // Shared by all tests, so each printout needs a file name of its own: a file left by an
    // earlier test would satisfy or spoil an exists check.
    QTemporaryDir dir_;
};

void PracticeWindowTest::init() {
    boxes_.clear();
    dialogs_ = 0;
    // Both hooks are in place before the window is made, so a box raised during its construction
    // would be recorded and closed too.
    MessageBox::SetOpenHook([this](QMessageBox& box) {
        boxes_.push_back(box.text());
        box.done(QMessageBox::Ok);
    });
    // A dialog that no test answers is cancelled.
    SetPrintDialogOpenHook([this](QPrintDialog& dialog) {
        ++dialogs_;
        dialog.done(QDialog::Rejected);
    });
    window_ = std::make_unique<testing::RecordedWindow>();
    // The window must be active, or setFocus gives a field no real keyboard focus and the hasFocus
    // check fails.
    QVERIFY(window_->ShowActive());
}

void PracticeWindowTest::cleanup() {
    // The window goes while the hooks can still answer a box. Then the hooks are cleared, since
    // they hold this and, in some tests, references to locals that no longer exist.
    window_.reset();
    MessageBox::SetOpenHook({});
    SetPrintDialogOpenHook({});
}

void PracticeWindowTest::generatorsFromTheirControls_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("alphabet");
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    const QString digits = QStringLiteral("0123456789");
    // '<' and '>' are drawn again (playback would go back to the first character at them).
    const QString punctuation = QStringLiteral("+,-./0123456789:;=?@");
    const QString aoa = QString::fromUtf8("åæ");
    // The lengths count a blank after each group: 500 groups of 5 give 500 * 6 = 3000. Likewise
    // 9000 is 1500 groups and 2400 is 400.
    QTest::newRow("Button2") << "Button2" << 3000 << letters;
    QTest::newRow("Button3") << "Button3" << 3000 << digits;
    QTest::newRow("Button5") << "Button5" << 3000 << letters + digits;
    // left(25) stops at y, so a z in the text of Button7 fails the test.
    QTest::newRow("Button7") << "Button7" << 9000 << punctuation + letters.left(25);
    // These are the characters the test types into Edit4 before it starts the generator.
    QTest::newRow("Button8") << "Button8" << 3000 << QStringLiteral("xyz");
    QTest::newRow("azwith1") << "azwith1" << 2400 << letters + aoa + QString::fromUtf8("ø");
    QTest::newRow("Mixofall1") << "Mixofall1" << 3000 << punctuation + letters + aoa;
}

void PracticeWindowTest::generatorsFromTheirControls() {
    QFETCH(QString, control);
    QFETCH(int, length);
    QFETCH(QString, alphabet);
    TForm1& f = Form();
    testing::Retype(f.Edit4, "xyz");
    f.Memo1->setFocus();
    // The control column holds object names, each of a QPushButton or else of a QAction in the
    // form.
    if (auto* button = f.findChild<QPushButton*>(control)) {
        Click(button);
    } else {
        f.findChild<QAction*>(control)->trigger();
    }
    const QString text = f.Memo1->toPlainText();
    QCOMPARE(text.size(), length);
    QCOMPARE(GroupLengths(text), std::set<qsizetype>{5});
    std::set<QChar> allowed = CharsOf(alphabet);
    allowed.insert(' ');
    // Checks that nothing outside the alphabet was drawn, not that each character of it occurs,
    // which chance could prevent.
    for (QChar c : CharsOf(text)) QVERIFY2(allowed.count(c), qPrintable(QString(c)));
    // The text change went through the window: count and run button.
    QCOMPARE(f.Edit5->text(),
             QString::fromUtf8("字符: ") + QString::number(Length8(text.toStdU32String())));
    QVERIFY(f.Button1->isEnabled());
}

void PracticeWindowTest::everyStartDrawsAfresh() {
    TForm1& f = Form();
    Click(f.Button2);
    const QString first = f.Memo1->toPlainText();
    Click(f.Button2);
    QCOMPARE(f.Memo1->toPlainText().size(), first.size());
    // The 3000 characters hold 2500 random letters, so two separate draws practically never agree.
    QVERIFY(f.Memo1->toPlainText() != first);
}

void PracticeWindowTest::groupSizeTypedAppliesToTheButtonClickedNext() {
    TForm1& f = Form();
    testing::Retype(f.Edit7, "2");
    QVERIFY(f.Edit7->hasFocus());
    Click(f.Button3);  // the click takes the focus out of Edit7 first
    QCOMPARE(window_->session.Groups().GroupSize, 2);
    QCOMPARE(GroupLengths(f.Memo1->toPlainText()), std::set<qsizetype>{2});
    // 500 groups of 2, each with its blank: 500 * 3 = 1500.
    QCOMPARE(f.Memo1->toPlainText().size(), 1500);
}

void PracticeWindowTest::emptyFillSetEmptiesTheBoxWithoutAChange() {
    TForm1& f = Form();
    f.Memo1->setFocus();
    QTest::keyClicks(f.Memo1, "cq de");
    QCOMPARE(f.Edit5->text(), QString::fromUtf8("字符: 5"));
    QVERIFY(f.Button1->isEnabled());
    // Edit4 is left as the new window has it, so there is nothing to draw from. The box is
    // emptied, yet the old count of 5 and the enabled run button stay, which shows that the change
    // handling did not run.
    Click(f.Button8);
    QCOMPARE(f.Memo1->toPlainText(), QString());
    QCOMPARE(f.Edit5->text(), QString::fromUtf8("字符: 5"));
    QVERIFY(f.Button1->isEnabled());
    QVERIFY(boxes_.empty());
}

void PracticeWindowTest::azwith1RaisesAChangePerCharacter_data() {
    QTest::addColumn<QString>("size");
    QTest::addColumn<int>("changes");
    // 400 groups of 5 with a blank each make 2400 changes; at size 0 only the 400 blanks remain.
    QTest::newRow("5") << "5" << 2400;
    QTest::newRow("0") << "0" << 400;
}

void PracticeWindowTest::azwith1RaisesAChangePerCharacter() {
    QFETCH(QString, size);
    QFETCH(int, changes);
    TForm1& f = Form();
    testing::Retype(f.Edit7, size);
    // Typing alone does not apply the size; Tab takes the focus out of Edit7, which triggering an
    // action would not do.
    QTest::keyClick(f.Edit7, Qt::Key_Tab);
    // Every change shows the new count in Edit5, and each count differs from the last.
    int counted = 0;
    QString last;
    connect(f.Edit5, &QLineEdit::textChanged, this, [&](const QString& t) {
        ++counted;
        last = t;
    });
    f.azwith1->trigger();
    QCOMPARE(counted, changes);
    QCOMPARE(last, QString::fromUtf8("字符: ") + QString::number(changes));
    QCOMPARE(f.Memo1->toPlainText().size(), changes);
    QCOMPARE(f.Memo1->View().Length(), changes);
    // The lambda refers to locals of this function, while its context object, the test, lives on;
    // it must not be called after the return.
    disconnect(f.Edit5, nullptr, this, nullptr);
}

void PracticeWindowTest::printedLinesAreTheBoxLines() {
    TForm1& f = Form();
    QString text;
    for (int i = 0; i < 60; ++i) text += QStringLiteral("cqcq ");
    text += QStringLiteral("\nde k");
    f.Memo1->setPlainText(text);
    const PracticePrintout p = MemoPrintout(*f.Memo1);
    // The long line wraps at the box's width into several; the line break stays one line end.
    QVERIFY2(p.lines.size() > 2, qPrintable(QString::number(p.lines.size())));
    QCOMPARE(p.lines.back(), "de k");
    // Joined without separators, the lines must give back the text, so wrapping may neither drop
    // nor add a blank.
    QCOMPARE(p.lines.join(QString()), QString(text).remove('\n'));
    const QFontMetrics fm(f.Memo1->font());
    for (const QString& line : p.lines) {
        // Trimmed, because the blank at which a line wraps may reach past the edge.
        QVERIFY(fm.horizontalAdvance(line.trimmed()) <= f.Memo1->viewport()->width());
    }
    // 60 times 5 characters, 2 for the line break counted as CR LF, and 4 for the last line.
    QCOMPARE(p.length8, 300 + 2 + 4);

    // Lines far below the visible part are wrapped the same way.
    QString many;
    for (int i = 0; i < 80; ++i) many += text.section('\n', 0, 0) + QLatin1Char('\n');
    f.Memo1->setPlainText(many);
    const PracticePrintout all = MemoPrintout(*f.Memo1);
    // p has one line for "de k", so the long line takes size - 1 lines. If p had 7 lines, 80
    // copies would give 80 * 6 + 1 = 481.
    QCOMPARE(all.lines.size(), 80 * (p.lines.size() - 1) + 1);  // and the empty last line
    // Pixels to points at the box's resolution: at 96 dpi, 13 * 72 / 96 = 9.75, rounded to 10.
    QCOMPARE(p.pointSize, int(std::lround(13 * 72.0 / f.Memo1->logicalDpiY())));
    QCOMPARE(p.colour, f.Memo1->palette().color(QPalette::Text));
    f.Memo1->SetFontColour(Colour::Cream);
    QCOMPARE(MemoPrintout(*f.Memo1).colour, QColor(255, 251, 240));
}

void PracticeWindowTest::printFromTheMenu() {
    TForm1& f = Form();
    f.Memo1->setPlainText(QStringLiteral("cq\nde"));
    const QString path = dir_.filePath(QStringLiteral("menu.pdf"));
    PrintTo(path);
    f.Print1->trigger();
    QCOMPARE(dialogs_, 1);
    QVERIFY(boxes_.empty());
    // The dialog's printer is of 600 dpi; the page is laid out at 300.
    QPrinter layout(QPrinter::HighResolution);
    const auto pages =
        testing::ReadPdf(path, kPrintDpi, layout.pageLayout().paintRectPixels(kPrintDpi).topLeft());
    QCOMPARE(pages.size(), std::size_t(1));
    const QString today = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    QCOMPARE(pages[0].LineAt(150), QString::fromUtf8("日期 : ") + today);
    QCOMPARE(pages[0].LineAt(200), QString::fromUtf8("字符数量 : 6"));  // CR LF counts two
    // The line pitch in layout pixels: 10 pt gives 10 * 300 / 72 = 41.7, rounded to 42, so the
    // second line stands at 442.
    const int advance = int(std::lround(MemoPrintout(*f.Memo1).pointSize * kPrintDpi / 72.0));
    QCOMPARE(pages[0].LineAt(400), "cq");
    QCOMPARE(pages[0].LineAt(400 + advance), "de");
}

void PracticeWindowTest::cancelledDialogPrintsNothing() {
    TForm1& f = Form();
    f.Memo1->setPlainText(QStringLiteral("cq"));
    const QString path = dir_.filePath(QStringLiteral("cancelled.pdf"));
    SetPrintDialogOpenHook([&](QPrintDialog& dialog) {
        ++dialogs_;
        dialog.printer()->setOutputFormat(QPrinter::PdfFormat);
        // The file name is set although the dialog is rejected: a printout made in spite of the
        // cancel would then appear at this path and be noticed.
        dialog.printer()->setOutputFileName(path);
        dialog.done(QDialog::Rejected);
    });
    f.Print1->trigger();
    QCOMPARE(dialogs_, 1);
    QVERIFY(!QFile::exists(path));
    QVERIFY(boxes_.empty());
}

void PracticeWindowTest::failingPrinterShowsTheErrorBoxOnce() {
    TForm1& f = Form();
    f.Memo1->setPlainText(QStringLiteral("cq"));
    // The directory does not exist, so the output file cannot be created.
    PrintTo(dir_.filePath(QStringLiteral("no/such/dir/out.pdf")));
    f.Print1->trigger();
    QCOMPARE(boxes_.size(), std::size_t(1));
    QCOMPARE(boxes_[0], QString::fromUtf8("打印失败."));
    // The window goes on: the next print works.
    const QString path = dir_.filePath(QStringLiteral("after.pdf"));
    PrintTo(path);
    f.Print1->trigger();
    QVERIFY(QFile::exists(path));
    QCOMPARE(boxes_.size(), std::size_t(1));
}

void PracticeWindowTest::playbackGoesOnWhileThePrintDialogIsOpen() {
    TForm1& f = Form();
    testing::Retype(f.Edit2, "25");
    f.Memo1->setFocus();
    QTest::keyClicks(f.Memo1, "eeeeeeeeeeeeeeee");
    Click(f.Button1);
    QTRY_VERIFY_WITH_TIMEOUT(f.Sequencer().Position >= 1, 10000);
    std::int32_t atOpen = -1, atClose = -1;
    SetPrintDialogOpenHook([&](QPrintDialog& dialog) {
        atOpen = f.Sequencer().Position;
        // The hook returns without answering, and the timer closes the dialog later from the
        // dialog's own event loop. As a child of the dialog, the timer cannot outlive it.
        auto* poll = new QTimer(&dialog);
        connect(poll, &QTimer::timeout, &dialog, [&, poll, started = QTime::currentTime()] {
            // Three more characters prove that playback advances; after 5 seconds the dialog is
            // closed anyway, so stalled playback fails the check on atClose instead of hanging the
            // test.
            if (f.Sequencer().Position >= atOpen + 3 ||
                started.msecsTo(QTime::currentTime()) > 5000) {
                poll->stop();
                atClose = f.Sequencer().Position;
                dialog.done(QDialog::Rejected);
            }
        });
        poll->start(20);
    });
    // Returns only once the dialog has closed, so the locals the hook writes are still alive and
    // both positions are set.
    f.Print1->trigger();
    QVERIFY(atOpen >= 1);
    QVERIFY2(atClose >= atOpen + 3,
             qPrintable(QStringLiteral("%1 -> %2").arg(atOpen).arg(atClose)));
    Click(f.Button9);
}

KEYLARK_GUI_TEST_MAIN(PracticeWindowTest)
#include "practice_window_test.moc"
