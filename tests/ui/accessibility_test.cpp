// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// What a screen reader and a keyboard user find in the main window.

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "net/unit2.h"
#include "tests/ui/accessible_tree.h"
#include "tests/ui/gui_test_main.h"
#include "tests/ui/recorded_window.h"
#include "ui/message_box.h"
#include "ui/unit1.h"

using namespace keylark;
using keylark::testing::ControlsTabDoesNotReach;
using keylark::testing::UnnamedFocusableControls;

// Drives real windows through Qt's accessibility interfaces and simulated keys, and compares what
// those report with what the controls hold. init() builds and activates a new main window before a
// test or data row and cleanup() takes it down, so no test inherits another's window. One test
// first tries the two helpers of accessible_tree.h on a window with known faults; the two after it
// need those helpers to return empty lists for the real windows. The rest query single controls,
// above all the practice text box. ExpectNone is a macro because QVERIFY2 returns from the
// function it stands in, which must be the test itself.
#define ExpectNone(list, what)                                                               \
    do {                                                                                     \
        const QStringList found = (list);                                                    \
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral(what ": ") + found.join(", "))); \
    } while (false)

class AccessibilityTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void theChecksFindWhatIsMissing();
    void everyControlIsNamedAndReachedByTab();
    void networkWindowIsNamedAndReachedByTab();
    void controlsAreNamedAfterTheirCaptions_data();
    void controlsAreNamedAfterTheirCaptions();
    void characterDisplayTellsWhatItShows();
    void practiceTextIsReadAsEditableText();
    void practiceTextIsReadByShownLinesAndEditedByAScreenReader();

  private:
    TForm1& Form() { return window_->form; }

    // Held by pointer so that cleanup() can destroy the window while the message box hook is still
    // set.
    std::unique_ptr<testing::RecordedWindow> window_;
};

void AccessibilityTest::init() {
    // Set before the window is built, so a box opened at any point from then on is answered with
    // OK instead of waiting for a user.
    MessageBox::SetOpenHook([](QMessageBox& box) { box.done(QMessageBox::Ok); });
    window_ = std::make_unique<testing::RecordedWindow>();
    // The window must be active: without a focus widget the Tab walk ends at once and would report
    // every needed control as not reached.
    QVERIFY(window_->ShowActive());
}

void AccessibilityTest::cleanup() {
    window_.reset();
    MessageBox::SetOpenHook({});
}

// Guards the helpers themselves: if they returned empty lists whatever they were given, the window
// tests below would pass without checking anything.
void AccessibilityTest::theChecksFindWhatIsMissing() {
    // A small window with one fault of each kind, beside controls that are right.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* label = new QLabel(QStringLiteral("Speed:"));
    auto* labelled = new QLineEdit;
    labelled->setObjectName("labelled");
    // The field has no name of its own; Qt takes one from the label that has it as buddy.
    label->setBuddy(labelled);
    auto* named = new QLineEdit;
    named->setObjectName("named");
    named->setAccessibleName(QStringLiteral("Tone"));
    auto* unnamed = new QLineEdit;
    unnamed->setObjectName("unnamed");
    auto* hiddenUnnamed = new QLineEdit;
    hiddenUnnamed->setObjectName("hiddenUnnamed");
    auto* button = new QPushButton(QStringLiteral("Run"));
    button->setObjectName("button");
    auto* mouseOnly = new QPushButton(QStringLiteral("Stop"));
    mouseOnly->setObjectName("mouseOnly");
    // Its text names it, but Tab passes it by, so it belongs in the second list only.
    mouseOnly->setFocusPolicy(Qt::ClickFocus);
    auto* on = new QRadioButton(QStringLiteral("On"));
    on->setObjectName("on");
    // Tab stops at the checked button of a group; "off" counts as reached because "on" was.
    on->setChecked(true);
    auto* off = new QRadioButton(QStringLiteral("Off"));
    off->setObjectName("off");
    for (QWidget* w : std::initializer_list<QWidget*>{label, labelled, named, unnamed,
                                                      hiddenUnnamed, button, mouseOnly, on, off}) {
        layout->addWidget(w);
    }
    // A child hidden explicitly stays hidden when its parent is shown, so neither check may report
    // it although it has no name.
    hiddenUnnamed->hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Whole lists are compared, so a sound control reported by mistake fails here as well as a
    // fault overlooked.
    QCOMPARE(UnnamedFocusableControls(&window), QStringList{"unnamed"});
    QCOMPARE(ControlsTabDoesNotReach(&window, labelled), QStringList{"mouseOnly"});
}

void AccessibilityTest::everyControlIsNamedAndReachedByTab() {
    TForm1& f = Form();
    // Text in the box enables the run button, so that every control is in play.
    f.Memo1->setFocus();
    QTest::keyClicks(f.Memo1, "cq");
    QVERIFY(f.Button1->isEnabled());

    ExpectNone(UnnamedFocusableControls(&f), "unnamed");
    // The walk starts in the text box, so a Tab typed into the text instead of leaving it would
    // end the walk after one control and list the others.
    ExpectNone(ControlsTabDoesNotReach(&f, f.Memo1), "not reached by Tab");

    // The speaker hides the volume slider; the rest must still be reached.
    f.RadioButton2->click();
    QVERIFY(!f.TrackBar1->isVisible());
    ExpectNone(UnnamedFocusableControls(&f), "unnamed");
    ExpectNone(ControlsTabDoesNotReach(&f, f.Memo1), "not reached by Tab");
}

void AccessibilityTest::networkWindowIsNamedAndReachedByTab() {
    // Uses the session of the main window, so it must go before window_ does; as a local it is
    // destroyed before cleanup() runs.
    TForm2 form2(window_->session);
    form2.show();
    form2.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form2));
    QWidget* first = form2.nextInFocusChain();
    // Finds a starting point for the Tab walk. The focus chain is a ring, so the loop ends at the
    // window itself if nothing in it takes Tab focus. Testing the bit also accepts policies that
    // include Tab, such as StrongFocus.
    while (first != &form2 && !(first->focusPolicy() & Qt::TabFocus)) {
        first = first->nextInFocusChain();
    }
    ExpectNone(UnnamedFocusableControls(&form2), "unnamed");
    ExpectNone(ControlsTabDoesNotReach(&form2, first), "not reached by Tab");
}

void AccessibilityTest::controlsAreNamedAfterTheirCaptions_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("labelledBy");  // the label a screen reader relates to the field

    // Controls are found by object name. The accessible name is compared whole, so the spaces
    // before a colon or inside a caption count. An empty third column means that only the name is
    // checked.
    const struct {
        const char* control;
        const char* name;
        const char* labelledBy;
    } rows[] = {
        {"Memo1", "练习文本", ""},
        {"Edit1", "声音频率(Hz) :", "Label1"},
        {"Edit2", "速度  (wpm) :", "Label2"},
        {"Edit3", "间隔时间 (wpm) :", "Label3"},
        {"Edit7", "分段 :", "Label5"},
        {"Edit4", "填充字符", ""},
        {"Edit8", "音质", ""},
        {"TrackBar1", "音量", ""},
        {"Edit5", "字符计数", ""},
        {"Edit6", "已读数量", ""},
        {"Panel1", "运行指示", ""},
        {"Panel2", "当前字符", ""},
        {"Button1", "运行", ""},
        {"Button4", "暂停", ""},
        {"Button9", "停止", ""},
        {"Button6", "清空", ""},
        {"Button2", "a - z", ""},
        {"Button3", "1 - 9", ""},
        {"Button5", "a - z 和 1-9", ""},
        {"Button7", "随机组合", ""},
        {"Button8", "填写", ""},
        {"CheckBox1", "在运行时隐藏文本", ""},
        {"CheckBox2", "隐藏运行时的字符显示", ""},
        {"CheckBox3", "重复播放", ""},
        {"CheckBox4", "滴声前播放语音", ""},
        {"CheckBox5", "滴声后播放语音", ""},
        {"RadioButton1", "声卡", ""},
        {"RadioButton2", "扬声器", ""},
    };
    for (const auto& row : rows) {
        QTest::newRow(row.control) << QString::fromUtf8(row.control) << QString::fromUtf8(row.name)
                                   << QString::fromUtf8(row.labelledBy);
    }
}

void AccessibilityTest::controlsAreNamedAfterTheirCaptions() {
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, labelledBy);
    auto* widget = Form().findChild<QWidget*>(control);
    QVERIFY(widget);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(node);
    QCOMPARE(node->text(QAccessible::Name), name);
    if (labelledBy.isEmpty()) return;
    QStringList labels;
    // Looks for the expected label among those related to the field, so further labels do not fail
    // the row.
    for (const auto& [other, relation] : node->relations(QAccessible::Label)) {
        labels << other->object()->objectName();
    }
    QVERIFY2(labels.contains(labelledBy), qPrintable(labels.join(" ")));
}

void AccessibilityTest::characterDisplayTellsWhatItShows() {
    QAccessibleInterface* display = QAccessible::queryAccessibleInterface(Form().Panel2);
    QVERIFY(display);
    QCOMPARE(display->role(), QAccessible::StaticText);
    Form().Panel2->setText(QStringLiteral("k"));
    Form().Panel2->repaint();  // the window paints the display when its sound is heard
    QCOMPARE(display->text(QAccessible::Name), QString::fromUtf8("当前字符"));
    QCOMPARE(display->text(QAccessible::Description), QStringLiteral("k"));
    // Emptying the display after "k" shows that the description follows the text and does not keep
    // the last character.
    Form().Panel2->setText(QString());
    Form().Panel2->repaint();
    QCOMPARE(display->text(QAccessible::Description), QString());
}

void AccessibilityTest::practiceTextIsReadAsEditableText() {
    PracticeMemo& memo = *Form().Memo1;
    memo.SetText(U"cq\n中文 \U0001F600k");
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&memo);
    QVERIFY(node);
    QCOMPARE(node->role(), QAccessible::EditableText);
    QVERIFY(node->state().editable && node->state().multiLine);
    QAccessibleTextInterface* text = node->textInterface();
    QVERIFY(text);
    // A screen reader counts the text's own characters: the line break is one, the emoji two.
    const QString plain = QString::fromUtf8("cq\n中文 \U0001F600k");
    // Counted in UTF-16 units: 2 for "cq", 1 for the break, 2 for the Chinese, 1 for the space, 2
    // for the emoji and 1 for "k", 9 in all.
    QCOMPARE(text->characterCount(), plain.size());
    QCOMPARE(text->text(0, plain.size()), plain);
    QCOMPARE(node->text(QAccessible::Value), plain);
    text->setCursorPosition(3);  // after the line break
    // The box's own offsets count a line break as two, so position 3 for the screen reader is 4
    // here.
    QCOMPARE(memo.CursorOffset(), 4);
    text->setSelection(0, 3, 5);
    QCOMPARE(memo.SelectedText(), QString::fromUtf8("中文"));
    int start = 0, end = 0;
    text->selection(0, &start, &end);
    QCOMPARE(std::pair(start, end), std::pair(3, 5));
    // Now the other way round: a cursor moved in the box must be reported in the screen reader's
    // count.
    memo.SetCursorOffset(memo.View().Length());
    QCOMPARE(text->cursorPosition(), plain.size());
    // What is under a character's rectangle is that character, in either direction of writing.
    QCOMPARE(text->offsetAtPoint(text->characterRect(4).center()), 4);
    // The three Hebrew letters, 3 to 5, run from right to left between Latin ones, so a lookup
    // that assumed positions grow to the right would mix them up.
    memo.SetText(U"ab \u05d0\u05d1\u05d2 cd");
    for (int k = 0; k < text->characterCount(); ++k) {
        const QRect box = text->characterRect(k);
        QVERIFY2(box.width() > 1, qPrintable(QString::number(k)));
        QCOMPARE(text->offsetAtPoint(box.center()), k);
    }
}

void AccessibilityTest::practiceTextIsReadByShownLinesAndEditedByAScreenReader() {
    PracticeMemo& memo = *Form().Memo1;
    std::u32string first;
    for (int i = 0; i < 30; ++i) first += U"Cq de keylark. ";
    memo.SetText(first + U"\n\u4e2d\u6587 pse k");
    const TextWrap& wrap = memo.Wrap();
    // The loop below needs lines made by wrapping as well as by the line break; a box wide enough
    // to show fewer would test too little.
    QVERIFY(wrap.LineCount() >= 4);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&memo);
    QAccessibleTextInterface* text = node->textInterface();
    // Turns an offset of the box into the UTF-16 offset the interface uses; they part after the
    // line break.
    const auto units = [&](std::int32_t o) { return int(memo.Utf16Before(o)); };
    const auto lineText = [&](std::int32_t l) {
        const std::int32_t end =
            l + 1 < wrap.LineCount() ? wrap.LineStart(l + 1) : memo.View().Length();
        return QString::fromStdU32String(memo.View().TextOf(wrap.LineStart(l), end));
    };
    // A line is a line as the box shows it; before and after it, the lines shown there.
    for (std::int32_t l = 0; l < wrap.LineCount(); ++l) {
        // One past the start, so that the query falls inside the line and not on the boundary
        // between two.
        const int at = units(wrap.LineStart(l)) + 1;
        int start = 0, end = 0;
        QCOMPARE(text->textAtOffset(at, QAccessible::LineBoundary, &start, &end), lineText(l));
        QCOMPARE(start, units(wrap.LineStart(l)));
        if (l > 0) {
            QCOMPARE(text->textBeforeOffset(at, QAccessible::LineBoundary, &start, &end),
                     lineText(l - 1));
        }
        if (l + 1 < wrap.LineCount()) {
            QCOMPARE(text->textAfterOffset(at, QAccessible::LineBoundary, &start, &end),
                     lineText(l + 1));
        }
    }
    // Words, sentences and paragraphs as Qt's boundary rules find them, far into the text too.
    const int late = 15 * 24 + 8;  // in the 25th "keylark", some lines down
    // No line break comes before this offset, so it is the same number in the box's count and the
    // screen reader's.
    QVERIFY(wrap.LineOf(late) >= 2);
    int start = 0, end = 0;
    QCOMPARE(text->textAtOffset(late, QAccessible::WordBoundary, &start, &end), "keylark");
    // 24 sentences of 15 characters end at 360, and "Cq de " takes 6 more, so the word starts at
    // 366 and 368 is its "y".
    QCOMPARE(start, 15 * 24 + 6);
    const QString sentence = text->textAtOffset(late, QAccessible::SentenceBoundary, &start, &end);
    QCOMPARE(sentence, "Cq de keylark. ");
    // The offsets handed back must cut out the same text that was returned.
    QCOMPARE(text->text(start, end), sentence);
    const QString paragraph =
        text->textAtOffset(late, QAccessible::ParagraphBoundary, &start, &end);
    // The paragraph includes the line break that ends it, though the box shows it as several
    // lines; the last one has none.
    QCOMPARE(paragraph, QString::fromStdU32String(first) + "\n");
    QCOMPARE(text->textAfterOffset(late, QAccessible::ParagraphBoundary, &start, &end),
             QString::fromUtf8("中文 pse k"));

    // A screen reader edits the text as the user would: each edit one step of undo.
    memo.SetText(U"cq de k");
    QAccessibleEditableTextInterface* edit = node->editableTextInterface();
    QVERIFY(edit);
    edit->insertText(2, QStringLiteral(" cq"));
    QCOMPARE(memo.Text(), U"cq cq de k");
    // Removes offsets 0 to 2, "cq "; the end offset is not included.
    edit->deleteText(0, 3);
    QCOMPARE(memo.Text(), U"cq de k");
    edit->replaceText(3, 5, QString::fromUtf8("中文"));
    QCOMPARE(memo.Text(), U"cq \u4e2d\u6587 k");
    // The replacement removes "de" and inserts two characters, yet one undo must take back both;
    // the next undo then reaches the deletion before it.
    memo.undo();
    QCOMPARE(memo.Text(), U"cq de k");
    memo.undo();
    QCOMPARE(memo.Text(), U"cq cq de k");
}

KEYLARK_GUI_TEST_MAIN(AccessibilityTest)

#include "accessibility_test.moc"
