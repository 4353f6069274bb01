// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The practice text box under a real pointer, through an X server of the test's own (xdotool):
// a triple click, a double click held and dragged, a click on the selection, and a
// drag-selection past the box's edge. (A drag of the selection itself is not driven from here:
// once Qt's drag has started under Xvfb it hears no more of xdotool's pointer.) Runs on the xcb
// platform under an X server of its own (scripts/with-xvfb.sh).

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "tests/ui/gui_test_main.h"
#include "tests/ui/xdotool.h"
#include "ui/form_building.h"
#include "ui/practice_memo.h"

using namespace keylark;
using keylark::testing::Xdo;

class MemoMouseOutsideTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void tripleClickSelectsTheLineAndAHeldDoubleClickSelectsByWords();
    void aClickOnTheSelectionPlacesTheCursor();
    void dragSelectingPastTheBottomScrollsOn();

  private:
    // The middle of the character at an offset, on the screen.
    QPoint On(std::int32_t offset) const {
        const QRect at = memo_->CursorRectAt(offset);
        const QRect next = memo_->CursorRectAt(offset + 1);
        return memo_->viewport()->mapToGlobal(QPoint((at.x() + next.x()) / 2, at.center().y()));
    }
    // (Without --sync, which waits for ever when the pointer is there already.)
    static QStringList Move(QPoint p) {
        return {"mousemove", QString::number(p.x()), QString::number(p.y())};
    }
    void WaitPastDoubleClick() { QTest::qWait(QApplication::doubleClickInterval() + 100); }

    std::unique_ptr<PracticeMemo> memo_;
};

void MemoMouseOutsideTest::init() {
    memo_ = std::make_unique<PracticeMemo>();
    memo_->setFont(WindowFont(13));
    memo_->resize(360, 160);
    memo_->move(0, 0);
    memo_->show();
    QVERIFY(QTest::qWaitForWindowExposed(memo_.get()));
    QVERIFY(Xdo({"windowfocus", "--sync", QString::number(memo_->winId())}));
    WaitPastDoubleClick();
}

void MemoMouseOutsideTest::cleanup() {
    memo_.reset();
}

void MemoMouseOutsideTest::tripleClickSelectsTheLineAndAHeldDoubleClickSelectsByWords() {
    memo_->SetText(U"alpha beta gamma\ndelta epsilon");
    QVERIFY(Xdo(Move(On(7)) << "click"
                            << "--repeat"
                            << "3"
                            << "--delay"
                            << "80"
                            << "1"));
    QCOMPARE(memo_->SelectedText(), QStringLiteral("alpha beta gamma\n"));
    WaitPastDoubleClick();

    // A double click whose second press is held, dragged into the next word but one.
    QVERIFY(Xdo(Move(On(7)) << "click"
                            << "1"
                            << "mousedown"
                            << "1"));
    QCOMPARE(memo_->SelectedText(), QStringLiteral("beta"));
    QVERIFY(Xdo(Move(On(13)) << "mouseup"
                             << "1"));
    QCOMPARE(memo_->SelectedText(), QStringLiteral("beta gamma"));
    WaitPastDoubleClick();
    // And back before where it started: the first word is taken whole, the one started in kept.
    QVERIFY(Xdo(Move(On(7)) << "click"
                            << "1"
                            << "mousedown"
                            << "1"));
    QVERIFY(Xdo(Move(On(2)) << "mouseup"
                            << "1"));
    QCOMPARE(memo_->SelectedText(), QStringLiteral("alpha beta"));
}

void MemoMouseOutsideTest::aClickOnTheSelectionPlacesTheCursor() {
    memo_->SetText(U"alpha beta gamma");
    memo_->SetCursorOffset(0);
    memo_->SetCursorOffset(5, true);
    QVERIFY(Xdo(Move(On(2)) << "click"
                            << "1"));
    QCOMPARE(memo_->SelectedText(), QString());
    QVERIFY(memo_->CursorOffset() == 2 || memo_->CursorOffset() == 3);
}

void MemoMouseOutsideTest::dragSelectingPastTheBottomScrollsOn() {
    std::u32string text;
    for (int i = 0; i < 100; ++i) text += U"line " + std::u32string(1, U'a' + i % 26) + U"\n";
    memo_->SetText(text);
    QCOMPARE(memo_->FirstVisibleLine(), 0);
    const QPoint below =
        memo_->viewport()->mapToGlobal(QPoint(40, memo_->viewport()->height() + 30));
    QVERIFY(Xdo(Move(On(1)) << "mousedown"
                            << "1"));
    QVERIFY(Xdo(Move(below) << "sleep"
                            << "1"));
    const std::int32_t scrolled = memo_->FirstVisibleLine();
    QVERIFY(Xdo({"mouseup", "1"}));
    QVERIFY2(scrolled >= 5, qPrintable(QString::number(scrolled)));
    QCOMPARE(memo_->SelectionStart(), 1);
    QVERIFY(memo_->SelectionEnd() >= memo_->Wrap().LineStart(scrolled));
}

KEYLARK_GUI_TEST_MAIN(MemoMouseOutsideTest)

#include "memo_mouse_outside_test.moc"
