// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The main window driven from outside, as a user drives it: real pointer and key events through
// an X server of the test's own (xdotool), real menus and a real print dialog. Runs on the xcb
// platform under an X server of its own (scripts/with-xvfb.sh).

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <set>

#include "practice/print_practice_text.h"
#include "tests/practice/pdf_words.h"
#include "tests/ui/group_lengths.h"
#include "tests/ui/gui_test_main.h"
#include "tests/ui/recorded_window.h"
#include "tests/ui/xdotool.h"
#include "ui/message_box.h"
#include "ui/unit1.h"

using namespace keylark;
using keylark::testing::ClickAt;
using keylark::testing::ClickOn;
using keylark::testing::GroupLengths;
using keylark::testing::Xdo;

namespace {

// The menu bar title of a menu, and an item of an open menu.
bool ClickMenuTitle(QMenuBar* bar, QMenu* menu) {
    return ClickAt(bar->mapToGlobal(bar->actionGeometry(menu->menuAction()).center()));
}
bool ClickItem(QMenu* menu, QAction* item) {
    return ClickAt(menu->mapToGlobal(menu->actionGeometry(item).center()));
}

}  // namespace

class OutsideTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void groupSizeFromEdit7ByButtonNotByMenu();
    void printToFileFromTheRealDialog();

  private:
    TForm1& Form() { return window_->form; }

    std::unique_ptr<testing::RecordedWindow> window_;
    std::vector<QString> boxes_;
};

void OutsideTest::init() {
    QCOMPARE(QGuiApplication::platformName(), "xcb");
    boxes_.clear();
    MessageBox::SetOpenHook([this](QMessageBox& box) {
        boxes_.push_back(box.text());
        box.done(QMessageBox::Ok);
    });
    window_ = std::make_unique<testing::RecordedWindow>();
    Form().show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form()));
    QVERIFY(Xdo({"windowfocus", "--sync", QString::number(Form().winId())}));
    QTRY_COMPARE(QApplication::activeWindow(), &Form());
}

void OutsideTest::cleanup() {
    window_.reset();
    MessageBox::SetOpenHook({});
}

void OutsideTest::groupSizeFromEdit7ByButtonNotByMenu() {
    TForm1& f = Form();
    QVERIFY(ClickOn(f.Edit7));
    QTRY_VERIFY(f.Edit7->hasFocus());
    QVERIFY(Xdo({"key", "--clearmodifiers", "ctrl+a", "2"}));
    QTRY_COMPARE(f.Edit7->text(), "2");
    QCOMPARE(window_->session.Groups().GroupSize, 5);

    // A menu opened while the focus is in Edit7 does not leave the field: the menu generator
    // still makes groups of five.
    QVERIFY(ClickMenuTitle(f.menuBar(), f.R1));
    QTRY_VERIFY(f.R1->isVisible());
    QCOMPARE(window_->session.Groups().GroupSize, 5);
    QVERIFY(ClickItem(f.R1, f.azwith1));
    QTRY_COMPARE(f.Memo1->toPlainText().size(), 2400);
    QCOMPARE(GroupLengths(f.Memo1->toPlainText()), std::set<qsizetype>{5});
    QTRY_VERIFY(f.Edit7->hasFocus());
    QCOMPARE(window_->session.Groups().GroupSize, 5);

    // Nor does a switch to another window and back.
    QWidget other;
    other.setGeometry(900, 700, 120, 80);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    QVERIFY(Xdo({"windowfocus", "--sync", QString::number(other.winId())}));
    QTRY_COMPARE(QApplication::activeWindow(), &other);
    QCOMPARE(window_->session.Groups().GroupSize, 5);
    QVERIFY(Xdo({"windowfocus", "--sync", QString::number(f.winId())}));
    QTRY_COMPARE(QApplication::activeWindow(), &f);
    QTRY_VERIFY(f.Edit7->hasFocus());
    QCOMPARE(window_->session.Groups().GroupSize, 5);

    // A button click takes the focus first: the size applies to the groups it makes.
    QVERIFY(ClickOn(f.Button2));
    QTRY_COMPARE(f.Memo1->toPlainText().size(), 1500);
    QCOMPARE(window_->session.Groups().GroupSize, 2);
    QCOMPARE(GroupLengths(f.Memo1->toPlainText()), std::set<qsizetype>{2});
    QVERIFY(boxes_.empty());
}

// 文件 > 打印, the dialog's own print-to-file with its file name, Return: the printout is in the
// file.
void OutsideTest::printToFileFromTheRealDialog() {
    TForm1& f = Form();
    QTemporaryDir home;
    QVERIFY(home.isValid());
    qputenv("HOME", home.path().toLocal8Bit());
    QDir::setCurrent(home.path());
    f.Memo1->SetText(U"cq cq\nde k");

    // The dialog is modal: it is answered from its own event loop once it is up, with Return
    // through the X server, once a second until it closes (a key that arrives before the dialog
    // has the focus is lost). The test's own wait cannot end while the dialog runs its loop, so
    // after ten tries the dialog is rejected here and the test fails instead of hanging.
    QString file;
    int ticks = 0;
    int presses = 0;
    bool gaveUp = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) return;
        for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) {
            if (edit->text().endsWith(QLatin1String(".pdf"))) file = edit->text();
        }
        if (ticks++ % 20 != 0) return;
        if (presses == 10) {
            gaveUp = true;
            dialog->reject();
            return;
        }
        ++presses;
        QProcess::startDetached(QStringLiteral("xdotool"),
                                {"windowfocus", "--sync", QString::number(dialog->winId()), "key",
                                 "--clearmodifiers", "Return"});
    });
    poll.start(50);

    QVERIFY(ClickMenuTitle(f.menuBar(), f.help1));
    QTRY_VERIFY(f.help1->isVisible());
    QVERIFY(ClickItem(f.help1, f.Print1));
    QTRY_VERIFY_WITH_TIMEOUT(presses > 0 && QApplication::activeModalWidget() == nullptr, 15000);
    poll.stop();
    QVERIFY2(!gaveUp, "Return never reached the print dialog");
    QVERIFY2(!file.isEmpty(), "the dialog offers no file to print to");
    QVERIFY2(file.startsWith(home.path()), qPrintable(file));
    QTRY_VERIFY(QFile::exists(file));
    QVERIFY(boxes_.empty());

    // The dialog's print-to-file printer has 1200 dpi; the page is laid out at 300, where the
    // header's lines stand 8 and 4 mm apart and none overprints another.
    QPrinter layout(QPrinter::HighResolution);
    QCOMPARE(layout.resolution(), 1200);
    const auto pages =
        testing::ReadPdf(file, kPrintDpi, layout.pageLayout().paintRectPixels(kPrintDpi).topLeft());
    QCOMPARE(pages.size(), std::size_t(1));
    QCOMPARE(pages[0].LineAt(50), "Keylark");
    QCOMPARE(pages[0].LineAt(150),
             QString::fromUtf8("日期 : ") +
                 QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
    QCOMPARE(pages[0].LineAt(200), QString::fromUtf8("字符数量 : 11"));
    QCOMPARE(pages[0].LineAt(400), "cq cq");
    const int advance = 42;  // 10 pt at 300 dpi
    QCOMPARE(pages[0].LineAt(400 + advance), "de k");
    const QString overlap = testing::OverlapOfLines(pages[0], {50, 150, 200, 250, 400});
    QVERIFY2(overlap.isEmpty(), qPrintable(overlap));
}

KEYLARK_GUI_TEST_MAIN(OutsideTest)
#include "practice_outside_test.moc"
