// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The main window as the user meets it: its controls, the input rules of its fields, and playback
// driven by real clicks, sounding through the audio output into a recording device.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "keying/null_ports.h"
#include "keying/text8.h"
#include "sound/audio_output.h"
#include "sound/element_output.h"
#include "sound/time_source.h"
#include "tests/sound/recording_device.h"
#include "tests/ui/gui_test_main.h"
#include "tests/ui/recorded_marks.h"
#include "tests/ui/recorded_window.h"
#include "ui/message_box.h"
#include "ui/unit1.h"

using namespace keylark;
using keylark::testing::Elements;
using keylark::testing::FindMarks;
using keylark::testing::Mark;

namespace {

struct ShownBox {
    QMessageBox::Icon icon;
    QString title;
    QString text;
    QStringList buttons;
};

ShownBox Describe(const QMessageBox& box) {
    ShownBox shown{box.icon(), box.windowTitle(), box.text(), {}};
    for (QAbstractButton* b : box.buttons()) shown.buttons << b->text();
    return shown;
}

// Speech that says nothing, but notes what the window had painted when the spoken character
// would have been heard (speech goes out through the same output, placed where the step asks
// for it), and what it had painted when the step asked: the step calls it after showing the
// character and before the tones.
class PaintProbe : public QObject, public Speech {
  public:
    void Watch(QWidget* panel2, QLineEdit* edit6, AudioOutput* audio) {
        panel2_ = panel2;
        edit6_ = edit6;
        audio_ = audio;
        panel2->installEventFilter(this);
        edit6->installEventFilter(this);
    }
    void SpeakText(const std::u32string& text) override {
        const QString spoken = QString::fromStdU32String(text);
        const QString before = paintedPanel2_;
        audio_->WhenHeard([this, spoken, before] {
            heard.push_back({spoken, paintedPanel2_, paintedEdit6_, before});
        });
    }
    struct Heard {
        QString text, panel2, edit6;
        QString panel2WhenAsked;
    };
    std::vector<Heard> heard;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            if (watched == panel2_) paintedPanel2_ = static_cast<QLabel*>(panel2_)->text();
            if (watched == edit6_) paintedEdit6_ = edit6_->text();
        }
        return false;
    }

  private:
    QWidget* panel2_ = nullptr;
    QLineEdit* edit6_ = nullptr;
    AudioOutput* audio_ = nullptr;
    QString paintedPanel2_, paintedEdit6_;
};

const QString kRate = QStringLiteral("已读数量:   ");

}  // namespace

class Form1Test : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void startState();
    void controlsStandWhereTheyShould_data();
    void controlsStandWhereTheyShould();
    void tabOrder();
    void menuAndAboutBox();

    void frequencyClampsAtTheFourthDigit();
    void emptyFrequencyRaisesTheIntegerMessage();
    void speedIsCopiedIntoSpacing();
    void fieldsLeftApplyTheirRules();
    void fillSetVolumeDeviceAndDisplayOptions();

    void typedTextIsPlayedWithTheRightElements();
    void pauseAndStopByClicks();
    void clearByClick();
    void badSpeedShowsTheErrorBoxAndPlaysNothing();
    void refusedSpeedAndSpacingShowTheirMessage_data();
    void refusedSpeedAndSpacingShowTheirMessage();
    void sampleRateMessageHoldsTheNextStep();
    void aboutBoxDuringPlaybackHoldsNothing();
    void noSoundIsToldOnceBesideTheWindowAndAgainAfterSoundFailsAnew();
    void enterOnAFocusedButtonClicksIt();
    void pastedNoBreakSpaceReachesTheKeyerAsItsOwnCode();

  private:
    TForm1& Form() { return window_->form; }
    std::vector<Mark> Marks() const { return window_->Marks(); }
    // Types into a field over its whole text, one character at a time.
    void TypeText(const QString& text) {
        Form().Memo1->setFocus();
        QTest::keyClicks(Form().Memo1, text);
    }
    void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Waits until the run that is going on has finished. Its sound has then reached the device:
    // the displays follow what is heard, and the output writes ahead of that.
    void WaitForFinish() {
        QTRY_VERIFY_WITH_TIMEOUT(Form().Edit6->text() == " " && Form().Edit1->isEnabled(), 15000);
    }

    std::unique_ptr<PaintProbe> speech_;  // outlives the window
    std::unique_ptr<testing::RecordedWindow> window_;
    std::vector<ShownBox> boxes_;
};

void Form1Test::init() {
    boxes_.clear();
    // Every box is described and closed at once unless a test says otherwise.
    MessageBox::SetOpenHook([this](QMessageBox& box) {
        boxes_.push_back(Describe(box));
        box.done(QMessageBox::Ok);
    });
    speech_ = std::make_unique<PaintProbe>();
    window_ = std::make_unique<testing::RecordedWindow>(speech_.get());
    speech_->Watch(Form().Panel2, Form().Edit6, window_->audio.get());
    QVERIFY(window_->ShowActive());
}

void Form1Test::cleanup() {
    window_.reset();
    MessageBox::SetOpenHook({});
}

void Form1Test::startState() {
    TForm1& f = Form();
    QVERIFY(!f.Button1->isEnabled());
    QCOMPARE(f.Edit5->text(), QString());
    QCOMPARE(f.Edit6->text(), QString());
    QCOMPARE(f.Label4->text(), "0");
    QCOMPARE(f.TrackBar1->value(), 120);
    QCOMPARE(window_->session.Volume().Amplitude, 7);
    QCOMPARE(window_->session.Groups().GroupSize, 5);
    QCOMPARE(f.Memo1->toPlainText(), QString());
    QVERIFY(f.Sequencer().Running);
    QCOMPARE(f.Sequencer().Position, 0);
    QVERIFY(f.RadioButton1->isChecked());
    QVERIFY(!f.RadioButton2->isChecked());
    for (QCheckBox* c : {f.CheckBox1, f.CheckBox2, f.CheckBox3, f.CheckBox4, f.CheckBox5}) {
        QVERIFY2(!c->isChecked(), qPrintable(c->objectName()));
    }
    for (auto* t : {f.Timer1, f.Timer2, f.Timer3, f.Timer4}) QVERIFY(!t->Enabled());
    QCOMPARE(f.Timer1->Interval(), 30);
    QCOMPARE(f.Timer2->Interval(), 30);
    QCOMPARE(f.Timer3->Interval(), 60);
    QCOMPARE(f.Timer4->Interval(), 1000);
    QVERIFY(boxes_.empty());

    // Field limits.
    QCOMPARE(f.Edit1->maxLength(), 4);
    QCOMPARE(f.Edit2->maxLength(), 2);
    QCOMPARE(f.Edit3->maxLength(), 3);
    QCOMPARE(f.Edit7->maxLength(), 2);
    QCOMPARE(f.Edit8->maxLength(), 5);
    QCOMPARE(f.Edit8->toolTip(), "Sampling frequency 3000 to 99999");
    QVERIFY(f.Edit5->isReadOnly());
    QVERIFY(!f.Edit6->isReadOnly());

    // Colours and fonts.
    QCOMPARE(f.Panel2->Colour(), QColor(255, 251, 240));
    QCOMPARE(f.Edit5->palette().color(QPalette::Base), QColor(192, 220, 192));
    QCOMPARE(f.Edit6->palette().color(QPalette::Base), QColor(192, 220, 192));
    QCOMPARE(f.Panel1->Colour(), QApplication::palette().color(QPalette::Button));
    QCOMPARE(f.Panel2->font().pixelSize(), 32);
    QCOMPARE(f.Panel2->palette().color(QPalette::WindowText), QColor(0, 0, 0));
    QCOMPARE(f.Memo1->font().pixelSize(), 13);
    QCOMPARE(f.font().pixelSize(), 12);
    QCOMPARE(f.font().families().value(0), "SimSun");
    QVERIFY(f.font().families().contains("WenQuanYi Micro Hei"));

    // The window: caption, client area below the menu bar, fixed size, no maximise box.
    QCOMPARE(f.windowTitle(), "Keylark    2.03");
    QCOMPARE(f.centralWidget()->size(), QSize(700, 502));
    QCOMPARE(f.centralWidget()->y(), f.menuBar()->height());
    QCOMPARE(f.minimumSize(), f.maximumSize());
    QVERIFY(!(f.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(f.windowFlags() & Qt::WindowMinimizeButtonHint);
    const QRect desk = f.screen()->availableGeometry();
    QVERIFY(std::abs(f.frameGeometry().center().x() - desk.center().x()) <= 1);
    QVERIFY(std::abs(f.frameGeometry().center().y() - desk.center().y()) <= 1);
}

void Form1Test::controlsStandWhereTheyShould_data() {
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("caption");
    // A width of -1: only the position is fixed (the caption labels fit their text to the font).
    QTest::addColumn<QRect>("geometry");

    auto row = [](const char* name, const char* parent, const char* caption, int x, int y, int w,
                  int h) {
        QTest::newRow(name) << QString::fromLatin1(parent) << QString::fromUtf8(caption)
                            << QRect(x, y, w, h);
    };
    row("Memo1", "ClientArea", "", 10, 16, 680, 193);
    row("GroupBox1", "ClientArea", "控制", 10, 220, 185, 263);
    row("Button1", "GroupBox1", "运行", 10, 24, 75, 25);
    row("Panel1", "GroupBox1", "", 10, 48, 75, 3);
    row("Button4", "GroupBox1", "暂停", 98, 24, 75, 25);
    row("Button9", "GroupBox1", "停止", 10, 64, 75, 25);
    row("Button6", "GroupBox1", "清空", 98, 64, 75, 25);
    row("CheckBox1", "GroupBox1", "在运行时隐藏文本", 10, 110, 146, 17);
    row("CheckBox2", "GroupBox1", "隐藏运行时的字符显示", 10, 140, 170, 17);
    row("CheckBox3", "GroupBox1", "重复播放 ", 10, 170, 97, 17);
    row("CheckBox4", "GroupBox1", "滴声前播放语音", 10, 200, 150, 17);
    row("CheckBox5", "GroupBox1", "滴声后播放语音 ", 10, 230, 150, 17);
    row("GroupBox2", "ClientArea", "状态", 206, 220, 132, 166);
    row("Panel2", "GroupBox2", "", 16, 16, 97, 41);
    row("Edit5", "GroupBox2", "", 16, 72, 97, 24);
    row("Edit6", "GroupBox2", "", 16, 112, 97, 24);
    row("GroupBox3", "ClientArea", "速度和音调", 350, 220, 147, 166);
    row("Label1", "GroupBox3", "声音频率(Hz) :", 5, 24, -1, -1);
    row("Edit1", "GroupBox3", "750", 90, 20, 34, 24);
    row("Label2", "GroupBox3", "速度  (wpm) :", 5, 60, -1, -1);
    row("Edit2", "GroupBox3", "12", 90, 55, 34, 24);
    row("Label3", "GroupBox3", "间隔时间 (wpm) :", 5, 95, -1, -1);
    row("Edit3", "GroupBox3", "12", 90, 90, 34, 24);
    row("GroupBox4", "ClientArea", "随机内容", 505, 220, 108, 265);
    row("Button2", "GroupBox4", "a - z", 16, 24, 75, 25);
    row("Button3", "GroupBox4", "1 - 9", 16, 64, 75, 25);
    row("Button5", "GroupBox4", "a - z 和 1-9", 16, 104, 80, 25);
    row("Button7", "GroupBox4", "随机组合", 16, 144, 75, 25);
    row("Label5", "GroupBox4", "分段 :", 16, 228, -1, -1);
    row("Edit7", "GroupBox4", "5", 56, 224, 25, 21);
    row("GroupBox5", "ClientArea", "填充字符", 344, 390, 153, 93);
    row("Edit4", "GroupBox5", "", 10, 22, 132, 21);
    row("Button8", "GroupBox5", "填写", 8, 56, 75, 25);
    row("Label4", "GroupBox5", "0", 104, 64, -1, -1);
    row("GroupBox6", "ClientArea", "设备", 205, 390, 133, 93);
    row("RadioButton1", "GroupBox6", "声卡", 10, 24, 73, 17);
    row("RadioButton2", "GroupBox6", "扬声器", 3, 47, 80, 17);
    row("GroupBox7", "ClientArea", "音量", 621, 221, 68, 166);
    row("TrackBar1", "GroupBox7", "", 23, 20, 22, 141);
    row("GroupBox8", "ClientArea", "音质 ", 619, 393, 70, 93);
    row("Edit8", "GroupBox8", "3000", 10, 50, 50, 21);
}

void Form1Test::controlsStandWhereTheyShould() {
    QFETCH(QString, parent);
    QFETCH(QString, caption);
    QFETCH(QRect, geometry);
    auto* w = Form().findChild<QWidget*>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(w);
    QCOMPARE(w->parentWidget()->objectName(), parent);
    QVERIFY(w->isVisible());
    const QVariant title = w->property("title");
    const QString shown = title.isValid() ? title.toString() : w->property("text").toString();
    QCOMPARE(shown, caption);
    if (geometry.width() < 0) {
        QCOMPARE(w->pos(), geometry.topLeft());
    } else {
        QCOMPARE(w->geometry(), geometry);
    }
}

void Form1Test::tabOrder() {
    TForm1& f = Form();
    f.Memo1->setFocus();
    QStringList visited;
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QString name = QApplication::focusWidget()->objectName();
        if (name == "Memo1") break;
        visited << name;
    }
    // The run button is disabled, the panels take no focus, and of the two device buttons only
    // the checked one is a tab stop.
    const QStringList expected = {
        "Button2",   "Button3",   "Button7",      "Button5",   "Edit7",   "Button4",
        "Button6",   "CheckBox1", "CheckBox3",    "CheckBox2", "Button9", "CheckBox4",
        "CheckBox5", "Edit5",     "Edit6",        "Edit1",     "Edit2",   "Edit3",
        "Edit4",     "Button8",   "RadioButton1", "TrackBar1", "Edit8"};
    QCOMPARE(visited, expected);
}

void Form1Test::menuAndAboutBox() {
    TForm1& f = Form();
    QStringList bar;
    for (QAction* a : f.menuBar()->actions()) bar << a->objectName() + "=" + a->text();
    QCOMPARE(bar, (QStringList{"help1=文件", "R1=随机内容", "ools1=网络", "Help2=帮助"}));
    QVERIFY(!f.ools1->menu());  // a command on the bar itself
    auto items = [](QMenu* m) {
        QStringList out;
        for (QAction* a : m->actions()) out << a->objectName() + "=" + a->text();
        return out;
    };
    QCOMPARE(items(f.help1), (QStringList{"Print1=打印", "ExportAudio1=导出音频…"}));
    // The copy and send practice windows' items after a separator.
    QCOMPARE(items(f.R1), (QStringList{"azwith1=a-z 使用 aoa", "Mixofall1=所有字符组合 + aoa", "=",
                                       "Copy1=抄收练习", "Send1=发报练习"}));
    QVERIFY(f.R1->actions()[2]->isSeparator());
    QCOMPARE(items(f.Help2), QStringList{"AboutKeylark1=关于 Keylark"});

    bool modal = false;
    QPoint centre, screenCentre;
    MessageBox::SetOpenHook([&](QMessageBox& box) {
        modal = box.isModal() && QApplication::activeModalWidget() == &box;
        centre = box.frameGeometry().center();
        screenCentre = box.screen()->geometry().center();
        boxes_.push_back(Describe(box));
        box.done(QMessageBox::Ok);
    });
    // The box is centred on the screen, not on the window, wherever that stands.
    f.move(f.screen()->geometry().topLeft() + QPoint(100, 60));
    f.AboutKeylark1->trigger();
    QCOMPARE(boxes_.size(), std::size_t{1});
    const ShownBox& about = boxes_[0];
    QVERIFY(modal);
    QVERIFY2((centre - screenCentre).manhattanLength() <= 2,
             qPrintable(QString("box centre %1,%2, screen centre %3,%4")
                            .arg(centre.x())
                            .arg(centre.y())
                            .arg(screenCentre.x())
                            .arg(screenCentre.y())));
    QCOMPARE(about.icon, QMessageBox::NoIcon);
    QCOMPARE(about.title, QCoreApplication::applicationName());
    QCOMPARE(about.buttons, QStringList{"OK"});
    for (const char* part : {"Keylark", "2", "免费软件", "2011", "开发", "翻译"}) {
        QVERIFY2(about.text.contains(QString::fromUtf8(part)), part);
    }
    QVERIFY(!about.text.contains('\n'));
}

void Form1Test::frequencyClampsAtTheFourthDigit() {
    QLineEdit* edit1 = Form().Edit1;
    edit1->setFocus();
    edit1->selectAll();
    QStringList seen;
    for (const char* key : {"6", "0", "0", "0"}) {
        QTest::keyClicks(edit1, key);
        seen << edit1->text();
    }
    QCOMPARE(seen, (QStringList{"6", "60", "600", "5000"}));
    // 5000 itself is allowed, and there is no lower bound.
    testing::Retype(edit1, "5000");
    QCOMPARE(edit1->text(), "5000");
    testing::Retype(edit1, "1");
    QCOMPARE(edit1->text(), "1");
    QVERIFY(boxes_.empty());
}

void Form1Test::emptyFrequencyRaisesTheIntegerMessage() {
    QLineEdit* edit1 = Form().Edit1;
    edit1->setFocus();
    edit1->selectAll();
    QTest::keyClick(edit1, Qt::Key_Backspace);
    QCOMPARE(boxes_.size(), std::size_t{1});
    QCOMPARE(boxes_[0].icon, QMessageBox::Critical);
    QCOMPARE(boxes_[0].title, QCoreApplication::applicationName());
    QCOMPARE(boxes_[0].text, QString::fromUtf8("'' 不是有效的整数值."));
    QCOMPARE(boxes_[0].buttons, QStringList{"OK"});
    // The program goes on: the field takes the next digit.
    QTest::keyClicks(edit1, "9");
    QCOMPARE(edit1->text(), "9");
    QCOMPARE(boxes_.size(), std::size_t{1});
}

void Form1Test::speedIsCopiedIntoSpacing() {
    TForm1& f = Form();
    testing::Retype(f.Edit2, "20");
    QCOMPARE(f.Edit3->text(), "20");
    testing::Retype(f.Edit3, "7");
    QCOMPARE(f.Edit2->text(), "20");
    QCOMPARE(f.Edit3->text(), "7");
}

void Form1Test::fieldsLeftApplyTheirRules() {
    TForm1& f = Form();
    struct Case {
        QLineEdit* edit;
        const char* typed;
        const char* after;
    };
    for (const Case& c : {Case{f.Edit8, "2500", "3000"}, Case{f.Edit8, "99999", "99999"},
                          Case{f.Edit8, "0x1F4", "3000"}}) {
        testing::Retype(c.edit, c.typed);
        QCOMPARE(c.edit->text(), c.typed);  // nothing happens while the field is edited
        QTest::keyClick(c.edit, Qt::Key_Tab);
        QCOMPARE(c.edit->text(), c.after);
    }

    // The group size is taken when the focus leaves Edit7, by Tab or by a click elsewhere.
    testing::Retype(f.Edit7, "2");
    QCOMPARE(window_->session.Groups().GroupSize, 5);
    QTest::keyClick(f.Edit7, Qt::Key_Tab);
    QCOMPARE(window_->session.Groups().GroupSize, 2);
    testing::Retype(f.Edit7, "3");
    Click(f.Button2);
    QCOMPARE(window_->session.Groups().GroupSize, 3);

    // A field that is no number, when left, shows the integer message and changes nothing.
    testing::Retype(f.Edit7, "x");
    QTest::keyClick(f.Edit7, Qt::Key_Tab);
    QCOMPARE(window_->session.Groups().GroupSize, 3);
    QCOMPARE(boxes_.size(), std::size_t{1});
    QCOMPARE(boxes_[0].text, QString::fromUtf8("'x' 不是有效的整数值."));
}

void Form1Test::fillSetVolumeDeviceAndDisplayOptions() {
    TForm1& f = Form();
    testing::Retype(f.Edit4, "abc");
    QCOMPARE(f.Label4->text(), "3");
    QCOMPARE(window_->session.Groups().FillLength, 3);
    f.Edit4->clear();
    QCOMPARE(f.Label4->text(), "0");
    QCOMPARE(window_->session.Groups().FillLength, 0);

    f.TrackBar1->setFocus();
    QTest::keyClick(f.TrackBar1, Qt::Key_Home);  // the top end: the loudest
    QCOMPARE(f.TrackBar1->value(), 0);
    QCOMPARE(window_->session.Volume().Amplitude, 127);
    QTest::keyClick(f.TrackBar1, Qt::Key_End);
    QCOMPARE(f.TrackBar1->value(), 127);
    QCOMPARE(window_->session.Volume().Amplitude, 0);
    QTest::keyClick(f.TrackBar1, Qt::Key_Up);  // the thumb moves up, louder
    QCOMPARE(window_->session.Volume().Amplitude, 1);

    Click(f.RadioButton2);
    QVERIFY(f.RadioButton2->isChecked());
    QVERIFY(!f.TrackBar1->isVisible());
    QVERIFY(!f.TrackBar1->isEnabled());
    QVERIFY(!window_->session.Panel().SoundCardSelected());
    QVERIFY(window_->session.Panel().SpeakerSelected());
    Click(f.RadioButton1);
    QVERIFY(f.TrackBar1->isVisible());
    QVERIFY(f.TrackBar1->isEnabled());
    QVERIFY(window_->session.Panel().SoundCardSelected());

    // Hiding the character display greys the character panel.
    Click(f.CheckBox2);
    QCOMPARE(f.Panel2->Colour(), QColor(128, 128, 128));
    Click(f.CheckBox2);
    QCOMPARE(f.Panel2->Colour(), QColor(255, 251, 240));
}

void Form1Test::typedTextIsPlayedWithTheRightElements() {
    TForm1& f = Form();
    testing::Retype(f.Edit2, "25");  // dot 40 ms, dash 120 ms, pauses 120 ms and 160 ms
    f.CheckBox4->setChecked(true);
    TypeText("A e");
    QVERIFY(f.Button1->isEnabled());
    QCOMPARE(f.Edit5->text(), QString::fromUtf8("字符: 3"));

    Click(f.Button1);
    // The run's displays change when its sound (the lead-in) is heard.
    QTRY_COMPARE(f.Panel1->Colour(), QColor(255, 0, 0));
    QVERIFY(!f.Edit1->isEnabled());
    WaitForFinish();
    QVERIFY(boxes_.empty());
    QCOMPARE(f.Memo1->toPlainText(), "a e");  // lowercased at the start
    QCOMPARE(f.Sequencer().Position, 1);
    QCOMPARE(f.Edit5->text(), " ");

    const std::vector<Mark> marks = Marks();
    QCOMPARE(QString::fromStdString(Elements(marks, 40)), ".- .");
    for (const Mark& m : marks) {
        QVERIFY2(std::abs(m.lengthMs - (m.lengthMs < 80 ? 40 : 120)) < 3,
                 qPrintable(QString::number(m.lengthMs)));
    }
    // Inside "a" the element gap. From "a" to "e": the word gap, the rest of the step timer's
    // countdown (the blank's step sounds nothing, so the next step waits for the timer: 60 ms)
    // and e's own character gap. The waits and the timers share one time line, so the rhythm is
    // exact on an idle machine; a user-interface thread held up for longer than the output's
    // lead can only stretch a silence, never shorten it.
    const double inside = marks[1].startMs - (marks[0].startMs + marks[0].lengthMs);
    const double across = marks[2].startMs - (marks[1].startMs + marks[1].lengthMs);
    QVERIFY2(inside > 40 - 3 && inside < 40 + 40, qPrintable(QString::number(inside)));
    QVERIFY2(across > 340 - 3 && across < 340 + 100, qPrintable(QString::number(across)));

    // When each character was heard, the window had painted it and the progress; when its step
    // began, the output being ahead of the ear, the window still showed the one before.
    std::vector<QString> spoken, panel, progress, whenAsked;
    for (const auto& h : speech_->heard) {
        if (h.text.isEmpty() || h.text.at(0).unicode() == 0) continue;
        spoken.push_back(h.text);
        panel.push_back(h.panel2);
        progress.push_back(h.edit6);
        whenAsked.push_back(h.panel2WhenAsked);
    }
    QCOMPARE(spoken, (std::vector<QString>{"a", " ", "e"}));
    QCOMPARE(panel, spoken);
    QCOMPARE(progress, (std::vector<QString>{kRate + "1", kRate + "2", kRate + "3"}));
    // When a step began, the window showed none of what it was about to play.
    for (std::size_t k = 0; k < whenAsked.size(); ++k) {
        const auto shownBefore = std::vector<QString>(spoken.begin(), spoken.begin() + k);
        QVERIFY2(whenAsked[k].isEmpty() || std::find(shownBefore.begin(), shownBefore.end(),
                                                     whenAsked[k]) != shownBefore.end(),
                 qPrintable(whenAsked[k]));
    }

    // The display reset follows the finish.
    QTRY_COMPARE(f.Panel1->Colour(), QColor(255, 251, 240));
    QCOMPARE(f.Panel2->text(), " ");
}

void Form1Test::pauseAndStopByClicks() {
    TForm1& f = Form();
    testing::Retype(f.Edit2, "25");
    TypeText("eeeeee");
    Click(f.Button1);
    QTRY_VERIFY_WITH_TIMEOUT(f.Sequencer().Position >= 3, 10000);
    Click(f.Button4);  // pause: between two characters
    QVERIFY(!f.Sequencer().Running);
    // The fields open once the last character heard has been shown.
    QTRY_VERIFY(f.Edit1->isEnabled());
    const std::int32_t paused = f.Sequencer().Position;
    QTest::qWait(400);
    QCOMPARE(f.Sequencer().Position, paused);
    QCOMPARE(f.Panel1->Colour(), QColor(255, 0, 0));  // pause changes no display
    const std::size_t before = Marks().size();
    QCOMPARE(static_cast<std::int32_t>(before), paused - 1);

    Click(f.Button1);  // goes on with the next character
    WaitForFinish();
    QCOMPARE(QString::fromStdString(Elements(Marks(), 40)), ". . . . . .");

    Click(f.Button1);
    QTRY_VERIFY_WITH_TIMEOUT(f.Sequencer().Position >= 3, 10000);
    Click(f.Button9);  // stop: the next run starts with the first character
    QCOMPARE(f.Sequencer().Position, 1);
    QVERIFY(!f.Sequencer().Running);
    QVERIFY(!f.Timer1->Enabled());
    QTest::qWait(300);
    const std::size_t stopped = Marks().size();
    Click(f.Button1);
    WaitForFinish();
    QCOMPARE(Marks().size(), stopped + 6);
}

void Form1Test::clearByClick() {
    TForm1& f = Form();
    testing::Retype(f.Edit2, "25");
    TypeText("eeeeee");
    Click(f.Button1);
    QTRY_VERIFY_WITH_TIMEOUT(f.Sequencer().Position >= 2, 10000);
    Click(f.Button6);
    QCOMPARE(f.Memo1->toPlainText(), QString());
    // The displays change once the last character heard has been shown.
    QTRY_COMPARE(f.Edit5->text(), " ");  // the count of the cleared text is not raised again
    QTRY_COMPARE(f.Edit6->text(), " ");
    QVERIFY(!f.Button1->isEnabled());
    QVERIFY(f.Edit1->isEnabled());
    QCOMPARE(f.Sequencer().Position, 0);
    QTRY_COMPARE(f.Panel1->Colour(), QColor(255, 251, 240));
    QCOMPARE(f.Panel2->text(), " ");
    const std::size_t cleared = Marks().size();
    QTest::qWait(300);
    QCOMPARE(Marks().size(), cleared);
}

void Form1Test::badSpeedShowsTheErrorBoxAndPlaysNothing() {
    TForm1& f = Form();
    testing::Retype(f.Edit2, "x");
    QCOMPARE(f.Edit3->text(), "x");
    TypeText("eee");
    Click(f.Button1);
    QCOMPARE(boxes_.size(), std::size_t{1});
    QCOMPARE(boxes_[0].icon, QMessageBox::Critical);
    QCOMPARE(boxes_[0].title, QCoreApplication::applicationName());
    QCOMPARE(boxes_[0].text, QString::fromUtf8("'x' 不是有效的整数值."));
    QCOMPARE(boxes_[0].buttons, QStringList{"OK"});
    QVERIFY(f.Edit1->isEnabled());
    QVERIFY(!f.Timer1->Enabled());
    QCOMPARE(f.Sequencer().Position, 0);
    QTest::qWait(400);
    QVERIFY(Marks().empty());
    QCOMPARE(boxes_.size(), std::size_t{1});

    // Corrected, the same text plays.
    testing::Retype(f.Edit2, "25");
    Click(f.Button1);
    WaitForFinish();
    QCOMPARE(QString::fromStdString(Elements(Marks(), 40)), ". . .");
}

void Form1Test::sampleRateMessageHoldsTheNextStep() {
    TForm1& f = Form();
    testing::Retype(f.Edit2, "25");    // step timer 60 ms
    testing::Retype(f.Edit1, "2000");  // above 0.6 × 3000
    TypeText("ee");
    int open = 0;
    struct Seen {
        int nested;
        std::int32_t position;
        QString progress;
        std::int32_t positionLater;
        QString progressLater;
    };
    std::vector<Seen> seen;
    MessageBox::SetOpenHook([&](QMessageBox& box) {
        ++open;
        boxes_.push_back(Describe(box));
        Seen s{open, f.Sequencer().Position, f.Edit6->text(), 0, {}};
        // The step timer falls due several times over while the box is open.
        QTest::qWait(300);
        s.positionLater = f.Sequencer().Position;
        s.progressLater = f.Edit6->text();
        seen.push_back(s);
        --open;
        box.done(QMessageBox::Ok);
    });
    Click(f.Button1);
    WaitForFinish();

    QCOMPARE(seen.size(), std::size_t{2});  // one dot for each e, one message for each dot
    for (std::size_t k = 0; k < seen.size(); ++k) {
        QCOMPARE(seen[k].nested, 1);
        QCOMPARE(seen[k].positionLater, seen[k].position);
        QCOMPARE(seen[k].progressLater, seen[k].progress);
        QCOMPARE(seen[k].progress, kRate + QString::number(k + 1));
        QCOMPARE(boxes_[k].icon, QMessageBox::NoIcon);
        QCOMPARE(boxes_[k].text, "Sample rate 3000  too Low");
        QCOMPARE(boxes_[k].title, QCoreApplication::applicationName());
    }
    QVERIFY(Marks().empty());
}

void Form1Test::refusedSpeedAndSpacingShowTheirMessage_data() {
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("spacing");
    QTest::addColumn<QString>("shown");
    // The speed is checked first: 0 divides, a negative one (copied into the spacing) is its
    // own fault.
    QTest::newRow("speed 0, spacing negative") << "0"
                                               << "-5"
                                               << "Division by zero.";
    QTest::newRow("negative speed") << "-5"
                                    << "-5" << QString::fromUtf8("速度不能为负数.");
    QTest::newRow("negative spacing") << "12"
                                      << "-5" << QString::fromUtf8("间隔时间不能为负数.");
}

void Form1Test::refusedSpeedAndSpacingShowTheirMessage() {
    QFETCH(QString, speed);
    QFETCH(QString, spacing);
    QFETCH(QString, shown);
    TForm1& f = Form();
    testing::Retype(f.Edit2, speed);
    testing::Retype(f.Edit3, spacing);
    TypeText("e");
    Click(f.Button1);
    QCOMPARE(boxes_.size(), std::size_t{1});
    QCOMPARE(boxes_[0].text, shown);
    QCOMPARE(boxes_[0].icon, QMessageBox::Critical);
    QVERIFY(!f.Timer1->Enabled());
}

void Form1Test::aboutBoxDuringPlaybackHoldsNothing() {
    TForm1& f = Form();
    testing::Retype(f.Edit2, "25");
    TypeText("eeeeeeeeeeee");  // about 200 ms a character
    std::size_t whenOpened = 0, whenClosed = 0;
    MessageBox::SetOpenHook([&](QMessageBox& box) {
        boxes_.push_back(Describe(box));
        whenOpened = Marks().size();
        QTest::qWait(900);
        whenClosed = Marks().size();
        box.done(QMessageBox::Ok);
    });
    Click(f.Button1);
    QTimer::singleShot(300, f.AboutKeylark1, &QAction::trigger);
    WaitForFinish();
    QCOMPARE(boxes_.size(), std::size_t{1});
    QCOMPARE(boxes_[0].icon, QMessageBox::NoIcon);
    // The tones went on while the box was open: about four characters in 900 ms.
    QVERIFY2(whenClosed >= whenOpened + 3,
             qPrintable(QString("%1 -> %2").arg(whenOpened).arg(whenClosed)));
    QCOMPARE(QString::fromStdString(Elements(Marks(), 40)), ". . . . . . . . . . . .");
}

void Form1Test::noSoundIsToldOnceBesideTheWindowAndAgainAfterSoundFailsAnew() {
    TForm1& f = Form();
    testing::Retype(f.Edit2, "25");
    TypeText("eeee");
    bool modal = true;
    int stepWhenShown = -1;
    MessageBox::SetOpenHook([&](QMessageBox& box) {
        boxes_.push_back(Describe(box));
        modal = box.isModal();
        stepWhenShown = f.Sequencer().Position;
        box.done(QMessageBox::Ok);
    });
    // A run, from its click until its end has been heard.
    const auto run = [&] {
        Click(f.Button1);
        QTRY_VERIFY_WITH_TIMEOUT(f.Edit6->text().startsWith(kRate), 5000);
        WaitForFinish();
    };
    window_->device.SetRefusing(true);
    run();
    // Said when the run started, beside the window: the steps went on at their pace.
    QCOMPARE(boxes_.size(), std::size_t{1});
    QVERIFY(!modal);
    QVERIFY2(stepWhenShown <= 2, qPrintable(QString::number(stepWhenShown)));
    QCOMPARE(boxes_[0].icon, QMessageBox::Warning);
    QVERIFY2(boxes_[0].text.startsWith(QString::fromUtf8("没有可用的声音输出")),
             qPrintable(boxes_[0].text));
    QVERIFY2(
        boxes_[0].text.contains(QString::fromUtf8("recording（memory）：没有声音服务器在运行")),
        qPrintable(boxes_[0].text));
    QVERIFY(Marks().empty());

    // Not again while nothing has played since.
    run();
    QCOMPARE(boxes_.size(), std::size_t{1});

    // Sound comes, plays, its stream closes after a spell of silence, and then fails anew.
    window_->device.SetRefusing(false);
    run();
    QCOMPARE(boxes_.size(), std::size_t{1});
    QVERIFY(!Marks().empty());
    QTRY_VERIFY_WITH_TIMEOUT(!window_->audio->StreamOpen(), 6000);
    window_->device.SetRefusing(true);
    run();
    QCOMPARE(boxes_.size(), std::size_t{2});
}

void Form1Test::enterOnAFocusedButtonClicksIt() {
    TForm1& f = Form();
    for (QPushButton* b : f.findChildren<QPushButton*>()) {
        QVERIFY2(!b->isDefault() && !b->autoDefault(), qPrintable(b->objectName()));
    }
    testing::Retype(f.Edit2, "25");
    TypeText("eeeeee");
    f.Button1->setFocus();
    QTest::keyClick(f.Button1, Qt::Key_Return);
    QVERIFY(f.Sequencer().Running);
    QTRY_COMPARE(f.Panel1->Colour(), QColor(255, 0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(f.Sequencer().Position >= 3, 10000);
    f.Button9->setFocus();
    QTest::keyClick(f.Button9, Qt::Key_Enter);  // the keypad's Enter as well
    QVERIFY(!f.Sequencer().Running);
    QCOMPARE(f.Sequencer().Position, 1);
}

void Form1Test::pastedNoBreakSpaceReachesTheKeyerAsItsOwnCode() {
    TForm1& f = Form();
    QApplication::clipboard()->setText(QString::fromUtf8("e\u00A0e"));
    f.Memo1->setFocus();
    f.Memo1->paste();
    const Text8 text(f.Memo1->Text());
    QCOMPARE(text.Length(), 3);
    QCOMPARE(int(text.CodeAt(2)), 160);
    QCOMPARE(f.Edit5->text(), QString::fromUtf8("字符: 3"));
    // Setting the same text again raises no change.
    f.Edit5->clear();
    f.Memo1->SetText(f.Memo1->Text());
    QCOMPARE(f.Edit5->text(), QString());
    // 160 is not in the table: playback goes back to the lead-in there instead of finishing
    // after a word space, so it is still running long after "e e" would have ended.
    testing::Retype(f.Edit2, "25");
    Click(f.Button1);
    QTest::qWait(1500);
    QVERIFY(f.Sequencer().Running);
    QVERIFY(Marks().size() >= 3);
    Click(f.Button9);
}

KEYLARK_GUI_TEST_MAIN(Form1Test)
#include "form1_test.moc"
