// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The practice text box as a user works it: keys, the mouse, the clipboard, undo, and what it
// draws against where it says its characters are.

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QImage>
#include <QInputMethodEvent>
#include <QLibraryInfo>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QTimer>
#include <QTranslator>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "keying/text8.h"
#include "tests/ui/gui_test_main.h"
#include "ui/form_building.h"
#include "ui/practice_memo.h"

using namespace keylark;

namespace {

QString Shown(const std::u32string& s) {
    return QString::fromStdU32String(s);
}

}  // namespace

class PracticeMemoTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void keysEditTheTextAndItsView();
    void undoAndRedoTakeEditsBackWhole();
    void typingAfterTheCursorMovedIsAStepOfItsOwn();
    void aMovedSelectionIsOneStepOfUndo();
    void pasteBringsLineBreaksAsTheBoxHoldsThem();
    void clicksAndDragsPlaceTheCursorWhereTheTextIsDrawn();
    void inkLiesWhereTheLayoutPutsTheCharacters();
    void caretSelectionAndPointerFollowTheLayout();
    void linesWrapAtTheWidthAndFollowAResize();
    void appendedLinesAreScrolledIntoView();
    void receivedLinesAndTheEndOfAMessage();
    void contextMenuOffersTheEditsThatApply();
    void inputMethodsAndDropsBringText();

  private:
    std::unique_ptr<PracticeMemo> memo_;
    int changes_ = 0;
};

void PracticeMemoTest::init() {
    memo_ = std::make_unique<PracticeMemo>();
    memo_->setFont(WindowFont(13));
    memo_->resize(300, 160);
    changes_ = 0;
    memo_->SetChangeHandler([this] { ++changes_; });
    memo_->show();
    QVERIFY(QTest::qWaitForWindowExposed(memo_.get()));
    memo_->setFocus();
}

void PracticeMemoTest::cleanup() {
    memo_.reset();
}

void PracticeMemoTest::keysEditTheTextAndItsView() {
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    };
    const struct {
        const char* name;
        std::u32string text;
        std::int32_t cursor;  // before the keys
        std::vector<Key> keys;
        const char* typed;  // after the keys
        std::u32string after;
        std::int32_t cursorAfter;
    } cases[] = {
        {"typing at the cursor", U"cq k", 3, {}, "de ", U"cq de k", 6},
        {"Backspace takes a line break whole", U"ab\ncd", 4, {{Qt::Key_Backspace}}, "", U"abcd", 2},
        {"Delete takes a wide character whole", U"a中b", 1, {{Qt::Key_Delete}}, "", U"ab", 1},
        {"Left steps over a wide character",
         U"a中b",
         4,
         {{Qt::Key_Left}, {Qt::Key_Left}},
         "x",
         U"ax中b",
         2},
        {"Enter breaks the line", U"cqde", 2, {{Qt::Key_Return}}, "", U"cq\nde", 4},
        {"Ctrl+Backspace takes the word before",
         U"cq de",
         5,
         {{Qt::Key_Backspace, Qt::ControlModifier}},
         "",
         U"cq ",
         3},
        {"Ctrl+Right goes to the next word",
         U"cq de k",
         0,
         {{Qt::Key_Right, Qt::ControlModifier}},
         "x",
         U"cq xde k",
         4},
        {"typing replaces a selection",
         U"cq de",
         5,
         {{Qt::Key_Left, Qt::ShiftModifier}, {Qt::Key_Left, Qt::ShiftModifier}},
         "k",
         U"cq k",
         4},
        {"Up and Down keep the column",
         U"abcd\nefgh\nij",
         2,
         {{Qt::Key_Down}, {Qt::Key_Down}, {Qt::Key_Up}},
         "x",
         U"abcd\nefxgh\nij",
         9},
        {"Home and End go to the line's ends",
         U"ab\ncd\nef",
         4,
         {{Qt::Key_End}},
         "x",
         U"ab\ncdx\nef",
         7},
        {"Ctrl+Home goes to the start",
         U"ab\ncd",
         6,
         {{Qt::Key_Home, Qt::ControlModifier}},
         "x",
         U"xab\ncd",
         1},
    };
    for (const auto& c : cases) {
        memo_->SetText(c.text);
        memo_->SetCursorOffset(c.cursor);
        for (const Key& k : c.keys) QTest::keyClick(memo_.get(), k.key, k.modifiers);
        QTest::keyClicks(memo_.get(), QString::fromUtf8(c.typed));
        QVERIFY2(memo_->Text() == c.after, c.name);
        QVERIFY2(memo_->View().Codes() == Text8(c.after).Codes(), c.name);
        QVERIFY2(memo_->CursorOffset() == c.cursorAfter,
                 qPrintable(QStringLiteral("%1: %2").arg(c.name).arg(memo_->CursorOffset())));
    }
}

void PracticeMemoTest::undoAndRedoTakeEditsBackWhole() {
    QTest::keyClicks(memo_.get(), "cq de");
    QApplication::clipboard()->setText(QStringLiteral(" k"));
    QTest::keySequence(memo_.get(), QKeySequence::Paste);
    QCOMPARE(memo_->Text(), U"cq de k");
    QTest::keyClick(memo_.get(), Qt::Key_Backspace);
    changes_ = 0;

    // Each undo is one change; a run of typing goes back in one step.
    QTest::keySequence(memo_.get(), QKeySequence::Undo);
    QCOMPARE(memo_->Text(), U"cq de k");
    QTest::keySequence(memo_.get(), QKeySequence::Undo);
    QCOMPARE(memo_->Text(), U"cq de");
    QCOMPARE(memo_->CursorOffset(), 5);
    QTest::keySequence(memo_.get(), QKeySequence::Undo);
    QCOMPARE(memo_->Text(), U"");
    QCOMPARE(changes_, 3);
    QTest::keySequence(memo_.get(), QKeySequence::Undo);  // nothing left
    QCOMPARE(changes_, 3);

    QTest::keySequence(memo_.get(), QKeySequence::Redo);
    QTest::keySequence(memo_.get(), QKeySequence::Redo);
    QCOMPARE(memo_->Text(), U"cq de k");
    QCOMPARE(memo_->View().Codes(), "cq de k");
    // A new edit drops what could be redone.
    QTest::keyClicks(memo_.get(), "x");
    QTest::keySequence(memo_.get(), QKeySequence::Redo);
    QCOMPARE(memo_->Text(), U"cq de kx");

    // A text the program sets cannot be undone into the user's edits.
    memo_->SetText(U"new");
    QTest::keySequence(memo_.get(), QKeySequence::Undo);
    QCOMPARE(memo_->Text(), U"new");
}

void PracticeMemoTest::typingAfterTheCursorMovedIsAStepOfItsOwn() {
    // However the cursor moves away and back, what is typed after it is undone on its own.
    const struct {
        const char* name;
        std::function<void()> move;
    } moves[] = {
        {"keys",
         [&] {
             QTest::keyClick(memo_.get(), Qt::Key_Left);
             QTest::keyClick(memo_.get(), Qt::Key_Right);
         }},
        {"a click",
         [&] {
             QTest::mouseClick(memo_->viewport(), Qt::LeftButton, {},
                               memo_->CursorRectAt(memo_->CursorOffset()).center());
         }},
        {"the program", [&] { memo_->SetCursorOffset(memo_->CursorOffset(), true); }},
    };
    for (const auto& m : moves) {
        memo_->SetText(U"");
        QTest::keyClicks(memo_.get(), "cq");
        m.move();
        QCOMPARE(memo_->CursorOffset(), 2);
        QTest::keyClicks(memo_.get(), "de");
        memo_->undo();
        QVERIFY2(memo_->Text() == U"cq", m.name);
        memo_->undo();
        QVERIFY2(memo_->Text() == U"", m.name);
    }
}

void PracticeMemoTest::aMovedSelectionIsOneStepOfUndo() {
    const struct {
        std::int32_t from, to, at;
        std::u32string moved;
    } cases[] = {
        {6, 11, 16, U"alpha gammabeta "},  // later in the text
        {11, 16, 0, U"gammaalpha beta "},  // to the start
        {6, 11, 8, U"alpha beta gamma"},   // onto itself: nothing moves
        {0, 6, 16, U"beta gammaalpha "},   // to the end
    };
    for (const auto& c : cases) {
        memo_->SetText(U"alpha beta gamma");
        memo_->SetCursorOffset(c.from);
        memo_->SetCursorOffset(c.to, true);
        const QString selected = memo_->SelectedText();
        changes_ = 0;
        memo_->MoveSelection(c.at);
        QCOMPARE(memo_->Text(), c.moved);
        if (c.moved == U"alpha beta gamma") {
            QCOMPARE(changes_, 0);
            continue;
        }
        QCOMPARE(memo_->SelectedText(), selected);
        memo_->undo();
        QCOMPARE(memo_->Text(), U"alpha beta gamma");
        memo_->redo();
        QCOMPARE(memo_->Text(), c.moved);
        memo_->undo();
        memo_->undo();  // nothing before the move
        QCOMPARE(memo_->Text(), U"alpha beta gamma");
    }
}

void PracticeMemoTest::pasteBringsLineBreaksAsTheBoxHoldsThem() {
    memo_->SetText(U"ab");
    memo_->SetCursorOffset(1);
    changes_ = 0;
    QApplication::clipboard()->setText(QString::fromUtf8("1\r\n2\r3\u20294\n5\u00a0"));
    memo_->paste();
    QCOMPARE(changes_, 1);
    QCOMPARE(memo_->Text(), U"a1\n2\n3\n4\n5\u00a0b");
    QCOMPARE(memo_->View().Codes(),
             "a1\r\n2\r\n3\r\n4\r\n5\xa0"
             "b");
    QCOMPARE(memo_->CursorOffset(), 15);

    // Copy and cut give the selection back as text with '\n' line breaks.
    memo_->SetCursorOffset(1);
    memo_->SetCursorOffset(5, true);
    QCOMPARE(memo_->SelectedText(), "1\n2");
    memo_->cut();
    QCOMPARE(QApplication::clipboard()->text(), "1\n2");
    QCOMPARE(memo_->Text(), U"a\n3\n4\n5\u00a0b");
    QCOMPARE(changes_, 2);
}

void PracticeMemoTest::clicksAndDragsPlaceTheCursorWhereTheTextIsDrawn() {
    memo_->SetText(U"cq cq de keylark, the quick brown fox jumps over the lazy dog\nå æ ø 中文 k");
    QVERIFY(memo_->Wrap().LineCount() >= 3);
    QWidget* view = memo_->viewport();
    // A click just right of where the cursor would be drawn puts it there, on every line.
    for (std::int32_t o = 0; o <= memo_->View().Length(); ++o) {
        if (!memo_->View().IsBoundary(o)) continue;
        const QRect at = memo_->CursorRectAt(o);
        const std::int32_t line = memo_->Wrap().LineOf(o);
        // The end of a wrapped line is the start of the next one.
        if (line + 1 < memo_->Wrap().LineCount() && o == memo_->Wrap().LineStart(line + 1) - 1 &&
            memo_->View().CodeAt(o + 1) == ' ') {
            continue;
        }
        QTest::mouseClick(view, Qt::LeftButton, {}, at.center() + QPoint(1, 0));
        QVERIFY2(memo_->CursorOffset() == o,
                 qPrintable(QStringLiteral("%1 -> %2").arg(o).arg(memo_->CursorOffset())));
    }

    // A drag selects from the press to the release; a double click selects the word.
    QTest::mousePress(view, Qt::LeftButton, {}, memo_->CursorRectAt(3).center());
    QTest::mouseMove(view, memo_->CursorRectAt(8).center());
    QTest::mouseRelease(view, Qt::LeftButton, {}, memo_->CursorRectAt(8).center());
    QCOMPARE(memo_->SelectedText(), "cq de");
    QTest::mouseDClick(view, Qt::LeftButton, {}, memo_->CursorRectAt(11).center());
    QCOMPARE(memo_->SelectedText(), "keylark");
}

void PracticeMemoTest::inkLiesWhereTheLayoutPutsTheCharacters() {
    memo_->SetFontColour(Colour::Black);
    memo_->SetText(U"mmmm iiii wwww\nlllllll\n\tm");
    QCOMPARE(memo_->Wrap().LineCount(), 3);
    memo_->clearFocus();  // no caret in the picture
    // The leftmost and rightmost dark pixel in the row of a line, or -1 when there is none.
    const auto ink = [](const QImage& image, const QRect& cursor) {
        int left = -1, right = -1;
        for (int y = cursor.top() + 1; y < cursor.bottom(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qGray(image.pixel(x, y)) >= 128) continue;
                if (left < 0 || x < left) left = x;
                right = std::max(right, x);
            }
        }
        return std::pair{left, right};
    };
    const QImage image = memo_->viewport()->grab().toImage();
    // Every line's ink ends at the cursor position after its last character (give or take the
    // glyph's side bearing), so the caret, a click and the drawing agree.
    for (std::int32_t line = 0; line < 3; ++line) {
        const QRect end = memo_->CursorRectAt(memo_->Wrap().LineEnd(memo_->View(), line));
        const int right = ink(image, end).second;
        QVERIFY2(right <= end.x() && right >= end.x() - 4,
                 qPrintable(QStringLiteral("line %1: ink to %2, cursor at %3")
                                .arg(line)
                                .arg(right)
                                .arg(end.x())));
    }
    // A tab takes the text on to the tab stop, where the cursor after it stands.
    const QRect afterTab = memo_->CursorRectAt(memo_->Wrap().LineStart(2) + 1);
    QVERIFY(afterTab.x() > 40);
    QVERIFY(std::abs(ink(image, afterTab).first - afterTab.x()) <= 2);

    // The colour the keyer sets is the colour of the ink.
    memo_->SetFontColour(Colour::Cream);
    QCOMPARE(ink(memo_->viewport()->grab().toImage(), memo_->CursorRectAt(0)).first, -1);
}

void PracticeMemoTest::caretSelectionAndPointerFollowTheLayout() {
    // Each text on one line, laid out on its own as Qt lays out text; the box must step the
    // caret, place it, hit it with the pointer and highlight a selection as that layout does.
    struct Case {
        const char* name;
        std::u32string text;
        std::int32_t selFrom, selTo;                      // a selection [codes]
        Qt::LayoutDirection direction = Qt::LeftToRight;  // the paragraph's
    };
    const std::vector<Case> cases = {
        // Right-to-left letters inside left-to-right text: the run is drawn reversed.
        {"hebrew", U"x \u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd y", 2, 6},
        {"hebrew with digits", U"x \u05d0\u05d1 12 \u05d2\u05d3 y", 4, 9},
        // A paragraph that starts with a right-to-left letter is written right to left, from
        // the right edge, Latin words within it left to right.
        {"hebrew paragraph", U"\u05e9\u05dc\u05d5\u05dd, cq de \u05d0.", 2, 12, Qt::RightToLeft},
        // A letter and its combining marks are one caret step.
        {"combining marks", U"x e\u0301a\u0308\u0323o y", 2, 4},
        {"cjk", U"x \u4e2d\U00020000\u6587\u5b57 y", 4, 8},
    };
    const QColor highlight(255, 0, 0);
    QPalette pal = memo_->palette();
    pal.setColor(QPalette::Highlight, highlight);
    memo_->setPalette(pal);
    memo_->resize(600, 160);
    // Columns of the line's row where the highlight shows.
    const auto highlighted = [&](const QImage& image, int top) {
        std::vector<int> columns;
        for (int x = 0; x < image.width(); ++x) {
            for (int y = top + 1; y < top + memo_->CursorRectAt(0).height() - 1; ++y) {
                if (image.pixelColor(x, y) == highlight) {
                    columns.push_back(x);
                    break;
                }
            }
        }
        return columns;
    };
    for (const Case& c : cases) {
        memo_->SetText(c.text);
        QCOMPARE(memo_->Wrap().LineCount(), 1);
        const QString text = QString::fromStdU32String(c.text);
        QTextLayout ref(text, memo_->DrawFont());
        QTextOption option(c.direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
        option.setWrapMode(QTextOption::NoWrap);
        option.setTextDirection(c.direction);
        ref.setTextOption(option);
        ref.beginLayout();
        ref.createLine().setLineWidth(memo_->Wrap().Width());
        ref.endLayout();
        const QTextLine line = ref.lineAt(0);
        const QPoint origin = memo_->TextOrigin();
        const auto units = [&](std::int32_t o) { return int(memo_->Utf16Before(o)); };
        const QString at = QString::fromUtf8(c.name);

        // Right steps the caret on as the layout does (Left where the paragraph is written
        // right to left), the other key steps it back; each stands at the layout's x.
        const Qt::Key on = c.direction == Qt::RightToLeft ? Qt::Key_Left : Qt::Key_Right;
        const Qt::Key back = on == Qt::Key_Left ? Qt::Key_Right : Qt::Key_Left;
        memo_->SetCursorOffset(0);
        std::vector<int> steps{0};
        std::vector<int> expected{0};
        for (int p = 0; p < text.size();) {
            p = ref.nextCursorPosition(p);
            expected.push_back(p);
            QTest::keyClick(memo_.get(), on);
            steps.push_back(units(memo_->CursorOffset()));
            const int x = memo_->CursorRectAt(memo_->CursorOffset()).x() - origin.x();
            QVERIFY2(std::abs(x - line.cursorToX(p)) <= 1,
                     qPrintable(at + QStringLiteral(" x at %1: %2").arg(p).arg(x)));
        }
        QCOMPARE(steps, expected);
        for (std::size_t k = expected.size() - 1; k-- > 0;) {
            QTest::keyClick(memo_.get(), back);
            QCOMPARE(units(memo_->CursorOffset()), expected[k]);
        }

        // The pointer finds the offset the layout finds at each x along the line.
        const QRectF drawnText = line.naturalTextRect();
        for (int x = int(drawnText.left()) - 6; x < drawnText.right() + 6; x += 2) {
            const std::int32_t o = memo_->OffsetAtPoint(origin + QPoint(x, 2));
            const int want = line.xToCursor(x, QTextLine::CursorBetweenCharacters);
            QVERIFY2(
                units(o) == want,
                qPrintable(at +
                           QStringLiteral(" at %1 px: %2, not %3").arg(x).arg(units(o)).arg(want)));
        }

        // A selection is highlighted where the layout draws the selected characters.
        memo_->SetCursorOffset(c.selFrom);
        memo_->SetCursorOffset(c.selTo, true);
        QImage drawn(memo_->viewport()->size(), QImage::Format_RGB32);
        drawn.fill(Qt::white);
        {
            QPainter painter(&drawn);
            QTextLayout::FormatRange selected;
            selected.start = units(c.selFrom);
            selected.length = units(c.selTo) - selected.start;
            selected.format.setBackground(highlight);
            ref.draw(&painter, origin, {selected});
        }
        const std::vector<int> want = highlighted(drawn, origin.y());
        QVERIFY2(!want.empty(), c.name);
        QCOMPARE(highlighted(memo_->viewport()->grab().toImage(), origin.y()), want);
    }

    // A paragraph turns right to left when its first letter becomes a right-to-left one.
    memo_->SetText(U"cq de");
    QCOMPARE(memo_->CursorRectAt(0).x(), memo_->TextOrigin().x());
    memo_->EditRange(0, 0, U"\u05d0 ");
    QVERIFY(memo_->CursorRectAt(0).x() > memo_->width() / 2);  // its start at the right edge

    // Backspace takes back the last combining mark alone; Delete takes the letter with its marks.
    memo_->SetText(U"e\u0301a\u0308\u0323o");
    memo_->SetCursorOffset(memo_->View().Length() - 1);
    QTest::keyClick(memo_.get(), Qt::Key_Backspace);
    QCOMPARE(memo_->Text(), U"e\u0301a\u0308o");
    memo_->SetCursorOffset(0);
    QTest::keyClick(memo_.get(), Qt::Key_Delete);
    QCOMPARE(memo_->Text(), U"a\u0308o");
}

void PracticeMemoTest::linesWrapAtTheWidthAndFollowAResize() {
    std::u32string text;
    for (int i = 0; i < 40; ++i) text += U"cqcq de ";
    memo_->SetText(text);
    qsizetype count = 0;
    const auto check = [&] {
        const QStringList lines = memo_->LaidOutLines();
        QCOMPARE(lines.join(QString()), Shown(text));
        // Every line but its trailing blanks fits inside the box; the text starts at the margin.
        for (std::int32_t line = 0; line < memo_->Wrap().LineCount(); ++line) {
            std::int32_t end = memo_->Wrap().LineEnd(memo_->View(), line);
            while (end > memo_->Wrap().LineStart(line) && memo_->View().CodeAt(end) == ' ') --end;
            QVERIFY(memo_->CursorRectAt(end).x() < memo_->viewport()->width());
            if (line + 1 < memo_->Wrap().LineCount()) {
                QVERIFY(lines[line].endsWith(QLatin1Char(' ')));  // broken after a blank
            }
        }
        count = lines.size();
    };
    check();
    const qsizetype wide = count;
    QVERIFY(wide > 2);
    memo_->resize(160, 160);
    QTest::qWait(20);
    check();
    QVERIFY(count > wide);
    // An edit in the first line re-wraps what follows.
    memo_->SetCursorOffset(0);
    QTest::keyClicks(memo_.get(), "aaaaaaaaaaaa ");
    text = U"aaaaaaaaaaaa " + text;
    check();
}

void PracticeMemoTest::appendedLinesAreScrolledIntoView() {
    for (int i = 0; i < 100; ++i) memo_->AppendLine(U"line " + std::u32string(1, U'a' + i % 26));
    QCOMPARE(changes_, 100);
    QCOMPARE(memo_->Wrap().LineCount(), 101);  // and the empty line after the last break
    const QRect end = memo_->CursorRectAt(memo_->View().Length());
    QVERIFY(memo_->viewport()->rect().contains(end));
    QCOMPARE(memo_->FirstVisibleLine(), 101 - memo_->VisibleLines());
    // SetText goes back to the top.
    memo_->SetText(U"cq");
    QCOMPARE(memo_->FirstVisibleLine(), 0);
}

void PracticeMemoTest::receivedLinesAndTheEndOfAMessage() {
    // A line that arrived as codes lands as AppendLine puts its characters, a long one too (its
    // pieces never part a CR LF); each line one change.
    std::string longLine(200000, 'k');
    longLine.replace(65535, 2, "\r\n");  // across the first pieces' border
    longLine.replace(131071, 1, "\r");   // a lone CR at the second's end
    longLine[1000] = 'K';
    const std::vector<std::string> lines = {"cq", "a\rb\nc\r\nd", "", longLine, "\xe5\xff"};
    PracticeMemo reference;
    reference.SetText(U"before");
    memo_->SetText(U"before");
    changes_ = 0;
    for (const std::string& line : lines) {
        reference.AppendLine(FromCodes(line));
        memo_->AppendReceivedLine(line);
    }
    QCOMPARE(changes_, static_cast<int>(lines.size()));
    QVERIFY(memo_->View().Codes() == reference.View().Codes());
    QCOMPARE(memo_->Text(), reference.Text());
    QCOMPARE(memo_->CursorOffset(), memo_->View().Length());
    QCOMPARE(memo_->View().HasCapitals(), true);

    // The end of the message takes the last line break off, leaving the box as SetText would.
    const std::int32_t keep = memo_->View().Length() - 2;
    reference.SetText(memo_->View().TextOf(0, keep));
    changes_ = 0;
    memo_->Truncate(keep);
    QCOMPARE(changes_, 1);
    QVERIFY(memo_->View().Codes() == reference.View().Codes());
    QCOMPARE(memo_->CursorOffset(), 0);
    QCOMPARE(memo_->FirstVisibleLine(), 0);
    memo_->Truncate(keep);  // nothing goes: no change
    QCOMPARE(changes_, 1);
}

void PracticeMemoTest::contextMenuOffersTheEditsThatApply() {
    // In Chinese, as a user with that locale gets the menu.
    QTranslator qt;
    QVERIFY(qt.load(QStringLiteral("qtbase_zh_CN"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QCoreApplication::installTranslator(&qt);
    memo_->SetText(U"cq de");
    memo_->SetCursorOffset(3);
    memo_->SetCursorOffset(5, true);
    QApplication::clipboard()->setText(QStringLiteral("k"));

    QStringList labels;
    std::vector<bool> enabled;
    QTimer::singleShot(0, this, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return;
        QAction* paste = nullptr;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) continue;
            labels << a->text();
            enabled.push_back(a->isEnabled());
            if (labels.size() == 5) paste = a;
        }
        menu->close();
        if (paste != nullptr) paste->trigger();
    });
    const QPoint at = memo_->CursorRectAt(4).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, memo_->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(memo_->viewport(), &event);
    QCoreApplication::removeTranslator(&qt);

    QCOMPARE(labels.size(), 7);
    // Undo, Redo, Cut, Copy, Paste, Delete, Select All: nothing to undo after the program's text.
    QCOMPARE(enabled, (std::vector<bool>{false, false, true, true, true, true, true}));
    QVERIFY2(!labels[4].contains(QStringLiteral("Paste")), qPrintable(labels[4]));
    QVERIFY2(
        labels[4].contains(QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText)),
        qPrintable(labels[4]));
    QCOMPARE(memo_->Text(), U"cq k");
}

void PracticeMemoTest::inputMethodsAndDropsBringText() {
    memo_->SetFontColour(Colour::Black);
    memo_->SetText(U"cq ");
    memo_->SetCursorOffset(3);
    changes_ = 0;
    // Whether anything dark is drawn right of the cursor on its line.
    const auto inkAfterCursor = [&] {
        const QImage image = memo_->viewport()->grab().toImage();
        const QRect at = memo_->CursorRectAt(memo_->CursorOffset());
        for (int y = at.top() + 1; y < at.bottom(); ++y) {
            for (int x = at.x() + 2; x < image.width(); ++x) {
                if (qGray(image.pixel(x, y)) < 128) return true;
            }
        }
        return false;
    };

    // What an input method composes is shown at the cursor but is not text until committed; the
    // caret stands where the input method puts it in the composition (by default at its end).
    const int textX = memo_->CursorRectAt(3).x();
    QInputMethodEvent composing(QStringLiteral("zhong"), {});
    QCoreApplication::sendEvent(memo_.get(), &composing);
    QCOMPARE(memo_->Text(), U"cq ");
    QCOMPARE(changes_, 0);
    QVERIFY(!inkAfterCursor());
    QVERIFY(memo_->CursorRectAt(3).x() > textX + 20);
    QInputMethodEvent caretFirst(QStringLiteral("zhong"),
                                 {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 0, 1)});
    QCoreApplication::sendEvent(memo_.get(), &caretFirst);
    QCOMPARE(memo_->CursorRectAt(3).x(), textX);
    QVERIFY(inkAfterCursor());
    // The parts the input method marks (the one being converted, here "zh") are drawn so.
    QTextCharFormat converting;
    converting.setBackground(QColor(255, 0, 0));
    QInputMethodEvent marked(
        QStringLiteral("zhong"),
        {QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, 0, 2, converting)});
    QCoreApplication::sendEvent(memo_.get(), &marked);
    {
        const QImage image = memo_->viewport()->grab().toImage();
        const QRect line = memo_->CursorRectAt(0);
        int left = -1, right = -1;
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, line.top() + 1) != QColor(255, 0, 0)) continue;
            if (left < 0) left = x;
            right = x;
        }
        const int end = memo_->CursorRectAt(3).x();  // the caret after the whole composition
        QVERIFY2(std::abs(left - textX) <= 1 && right > left + 5 && right < end - 5,
                 qPrintable(QStringLiteral("marked %1..%2, composition %3..%4")
                                .arg(left)
                                .arg(right)
                                .arg(textX)
                                .arg(end)));
    }
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("中"));
    QCoreApplication::sendEvent(memo_.get(), &commit);
    QCOMPARE(memo_->Text(), U"cq 中");
    QCOMPARE(changes_, 1);
    QVERIFY(!inkAfterCursor());
    // A commit may replace text before the cursor (an input method correcting what it sent).
    QInputMethodEvent correct;
    correct.setCommitString(QStringLiteral("X"), -1, 1);
    QCoreApplication::sendEvent(memo_.get(), &correct);
    QCOMPARE(memo_->Text(), U"cq X");
    QCOMPARE(memo_->CursorOffset(), 4);
    QCOMPARE(changes_, 2);
    memo_->undo();
    QCOMPARE(memo_->Text(), U"cq 中");
    changes_ = 1;

    // Text dropped on the box goes in where it is let go, its line breaks as the box keeps them.
    QMimeData data;
    data.setText(QStringLiteral("de\r\nk "));
    const QPointF at = memo_->CursorRectAt(0).center();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(memo_->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(memo_->viewport(), &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(memo_->Text(), U"de\nk cq 中");
    QCOMPARE(memo_->View().Codes().substr(0, 5), "de\r\nk");
    QCOMPARE(changes_, 2);
}

KEYLARK_GUI_TEST_MAIN(PracticeMemoTest)

#include "practice_memo_test.moc"
