// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// "导出音频…" in the main window: the file dialog, the progress dialog, what is written, and the
// window keying on while the audio renders.

#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "sound/element_output.h"
#include "tests/tools/small_disk.h"
#include "tests/ui/gui_test_main.h"
#include "tests/ui/recorded_marks.h"
#include "tests/ui/recorded_window.h"
#include "ui/audio_export.h"
#include "ui/message_box.h"
#include "ui/unit1.h"

using namespace keylark;

namespace {

// Hidden names count too, so a leftover file whose name starts with a dot fails the exact
// comparisons in the tests. The listing comes sorted by name, which is why "cli.wav" is expected
// before "window.wav".
QStringList Entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A file that can't be opened reads as empty, just like an empty file, so two missing files would
// compare equal; check the size as well when comparing.
QByteArray Contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class AudioExportTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void exportIsWhatTheCommandLineWrites();
    void aStopIsSaidAndTheFileKept();
    void theFileTypeGivesANameItsExtension();
    void cancelLeavesNoFile();
    void refusedSettingsShowTheWindowsMessage();
    void aFailedRenderShowsItsMessageAndLeavesNoFile();
    void theWindowKeysOnWhileItRenders();

  private:
    TForm1& Form() { return window_->form; }
    void SetText(const QString& text) {
        Form().Memo1->setFocus();
        Form().Memo1->SetText(text.toStdU32String());
    }
    // Answers the next file dialog with `name` (in the test's directory) and the check box.
    // `fileRate` 0 leaves the file rate at the format's.
    void AnswerFileDialog(const QString& name, bool skipUnknown, const QString& filter = {},
                          int fileRate = 0) {
        AudioExport::SetFileDialogHook([=, this](QFileDialog& dialog) {
            auto* skip = dialog.findChild<QCheckBox*>(QStringLiteral("SkipUnknown"));
            QVERIFY(skip);
            skip->setChecked(skipUnknown);
            auto* rate = dialog.findChild<QComboBox*>(QStringLiteral("FileRate"));
            QVERIFY(rate);
            QCOMPARE(rate->currentData().toInt(), 0);
            if (fileRate != 0) {
                QVERIFY(rate->findData(fileRate) >= 0);
                rate->setCurrentIndex(rate->findData(fileRate));
            }
            if (!filter.isEmpty()) dialog.selectNameFilter(filter);
            dialog.selectFile(dir_->filePath(name));
            static_cast<QDialog&>(dialog).accept();
        });
    }
    void WaitForExport() { QTRY_VERIFY_WITH_TIMEOUT(Form().ExportAudio1->isEnabled(), 60000); }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<testing::RecordedWindow> window_;
    QStringList boxes_;
};

void AudioExportTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    // Qt Test runs the test functions on one object, so texts from the test before would still be
    // here.
    boxes_.clear();
    // Set before the window exists, so a box opened during its construction is answered too.
    // Closing each box at once keeps a modal box from blocking the test.
    MessageBox::SetOpenHook([this](QMessageBox& box) {
        boxes_ << box.text();
        box.done(QMessageBox::Ok);
    });
    window_ = std::make_unique<testing::RecordedWindow>();
    QVERIFY(window_->ShowActive());
}

void AudioExportTest::cleanup() {
    // The window goes first, while the hooks can still answer a box it opens and the directory it
    // may be writing to still exists.
    window_.reset();
    MessageBox::SetOpenHook({});
    AudioExport::SetFileDialogHook({});
    // cancelLeavesNoFile's hook refers to a local variable of that test, so it must not survive
    // into the next one.
    AudioExport::SetProgressHook({});
    dir_.reset();
}

void AudioExportTest::exportIsWhatTheCommandLineWrites() {
    TForm1& f = Form();
    testing::Retype(f.Edit2, "20");  // the spacing follows
    testing::Retype(f.Edit3, "9");
    testing::Retype(f.Edit1, "600");
    testing::Retype(f.Edit8, "8000");
    f.TrackBar1->setValue(27);  // amplitude 100
    SetText("CQ de\nK9ABC?");
    // The format's own rate, and one chosen in the dialog, as --file-rate chooses it.
    for (const int fileRate : {0, 22050}) {
        const QString name = QStringLiteral("%1.wav").arg(fileRate);
        AnswerFileDialog("window" + name, true, {}, fileRate);
        f.ExportAudio1->trigger();
        WaitForExport();
        QCOMPARE(boxes_, QStringList());

        QProcess cli;
        QStringList options{"--render",      dir_->filePath("cli" + name),
                            "--wpm",         "20",
                            "--spacing",     "9",
                            "--freq",        "600",
                            "--rate",        "8000",
                            "--volume",      "100",
                            "--skip-unknown"};
        if (fileRate != 0) options << "--file-rate" << QString::number(fileRate);
        cli.start(QStringLiteral(KEYLARK_PROGRAM), options);
        cli.write("CQ de\nK9ABC?");
        cli.closeWriteChannel();
        QVERIFY(cli.waitForFinished(30000));
        QCOMPARE(cli.exitCode(), 0);
        const QByteArray window = Contents(dir_->filePath("window" + name));
        QVERIFY(window.size() > 48000);
        QVERIFY(window == Contents(dir_->filePath("cli" + name)));
        // The rate in the header (bytes 24..27 of the format block that follows the JUNK chunk
        // an RF64 file keeps when it is made plain): 11 025 Hz, or the one chosen.
        const qsizetype fmt = window.indexOf("fmt ");
        QVERIFY(fmt > 0);
        quint32 rate = 0;
        std::memcpy(&rate, window.constData() + fmt + 12, 4);
        QCOMPARE(rate, quint32(fileRate == 0 ? 11025 : fileRate));
    }
    QCOMPARE(Entries(dir_->path()),
             (QStringList{"cli0.wav", "cli22050.wav", "window0.wav", "window22050.wav"}));
}

void AudioExportTest::aStopIsSaidAndTheFileKept() {
    SetText("ab&cd");
    AnswerFileDialog("stop.flac", false);
    Form().ExportAudio1->trigger();
    WaitForExport();
    QCOMPARE(boxes_.size(), 1);
    // The position counts from 1: in "ab&cd" the "&" is the third character. With the check box
    // off, an unknown character stops the export there instead of being skipped.
    QVERIFY2(boxes_[0].startsWith(QString::fromUtf8("第 3 个字符 “&” 不在码表中")),
             qPrintable(boxes_[0]));
    QCOMPARE(Entries(dir_->path()), QStringList{"stop.flac"});
}

void AudioExportTest::theFileTypeGivesANameItsExtension() {
    SetText("e");
    AnswerFileDialog("practice", false, QStringLiteral("Opus (*.opus)"));
    Form().ExportAudio1->trigger();
    WaitForExport();
    QCOMPARE(Entries(dir_->path()), QStringList{"practice.opus"});
    // Ogg streams begin with these four bytes, so the chosen type decided the format as well as
    // the name.
    QVERIFY(Contents(dir_->filePath("practice.opus")).startsWith("OggS"));
    // Cancelling the file dialog exports nothing.
    AudioExport::SetFileDialogHook([](QFileDialog& dialog) { dialog.reject(); });
    Form().ExportAudio1->trigger();
    // Checked without waiting: the dialog is answered inside trigger(), and a rejected one must
    // never have disabled the action.
    QVERIFY(Form().ExportAudio1->isEnabled());
    QCOMPARE(Entries(dir_->path()), QStringList{"practice.opus"});
    QCOMPARE(boxes_, QStringList());
}

void AudioExportTest::cancelLeavesNoFile() {
    QString text;
    // Long enough that the render is still going when the button is clicked 300 ms after the
    // progress dialog appears.
    for (int i = 0; i < 2000; ++i) text += "paris ";
    SetText(text);
    AnswerFileDialog("long.opus", false);
    bool shown = false;
    AudioExport::SetProgressHook([&shown](QProgressDialog& dialog) {
        shown = dialog.isVisible();
        // With the dialog as context object, the click is dropped if the dialog is destroyed
        // before the time is up.
        QTimer::singleShot(300, &dialog, [&dialog] {
            QTest::mouseClick(dialog.findChild<QPushButton*>(), Qt::LeftButton);
        });
    });
    Form().ExportAudio1->trigger();
    QVERIFY(!Form().ExportAudio1->isEnabled());  // one export at a time
    WaitForExport();
    QVERIFY(shown);
    QCOMPARE(boxes_, QStringList());
    QCOMPARE(Entries(dir_->path()), QStringList());
}

void AudioExportTest::refusedSettingsShowTheWindowsMessage() {
    // The limit is 1800 at the rate of 3000 that Edit8 starts with, so 2000 is refused.
    testing::Retype(Form().Edit1, "2000");  // above 0.6 × 3000
    SetText("e");
    AnswerFileDialog("refused.wav", false);
    Form().ExportAudio1->trigger();
    WaitForExport();
    // The export's text ends in a full stop; the box shown during playback has the same words
    // without it.
    QCOMPARE(boxes_, QStringList{"Sample rate 3000  too Low."});
    QCOMPARE(Entries(dir_->path()), QStringList());
}

void AudioExportTest::aFailedRenderShowsItsMessageAndLeavesNoFile() {
    if (geteuid() != 0) QSKIP("SKIPPED LOUDLY: mounting a small tmpfs needs root");
    const keylark::testing::SmallDisk disk(dir_->path(), "128k");
    if (!disk.Error().isEmpty()) QSKIP(qPrintable("SKIPPED LOUDLY: no tmpfs: " + disk.Error()));
    QString text;
    // The audio has to outgrow the 128k disk; with a much shorter text the write could succeed and
    // no message would come.
    for (int i = 0; i < 20; ++i) text += "paris ";
    SetText(text);
    AnswerFileDialog("full.wav", false);
    Form().ExportAudio1->trigger();
    WaitForExport();
    QCOMPARE(boxes_.size(), 1);
    QVERIFY2(
        boxes_[0].startsWith(QString::fromUtf8("无法写入音频文件 \"%1\"：No space left on device.")
                                 .arg(dir_->filePath("full.wav"))),
        qPrintable(boxes_[0]));
    QCOMPARE(Entries(dir_->path()), QStringList());
}

void AudioExportTest::theWindowKeysOnWhileItRenders() {
    TForm1& f = Form();
    QString text;
    for (int i = 0; i < 2000; ++i) text += "paris ";
    SetText(text);
    AnswerFileDialog("long.opus", false);
    f.ExportAudio1->trigger();
    QVERIFY(!f.ExportAudio1->isEnabled());

    // The window keys a text of its own at 25 wpm while the export renders.
    f.Button6->click();
    testing::Retype(f.Edit2, "25");  // dot 40 ms, dash 120 ms
    SetText("paris");
    f.Button1->click();
    // The displays follow what is heard: the progress shows, then the finish.
    QTRY_VERIFY_WITH_TIMEOUT(f.Edit6->text().startsWith(QString::fromUtf8("已读数量")), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(f.Edit6->text() == " " && f.Edit1->isEnabled(), 15000);
    QTest::qWait(150);
    QVERIFY(!f.ExportAudio1->isEnabled());  // still rendering

    const std::vector<testing::Mark> marks = window_->Marks();
    QCOMPARE(QString::fromStdString(testing::Elements(marks, 40)), ".--. .- .-. .. ...");
    for (const testing::Mark& m : marks) {
        QVERIFY2(std::abs(m.lengthMs - (m.lengthMs < 80 ? 40 : 120)) < 3,
                 qPrintable(QString::number(m.lengthMs)));
    }
    // A character's gaps are placed with it and come out exact; between characters the next
    // step's timer comes in, and a user-interface thread held up can only stretch the gap.
    for (std::size_t k = 1; k < marks.size(); ++k) {
        const double gap = marks[k].startMs - (marks[k - 1].startMs + marks[k - 1].lengthMs);
        QVERIFY2(gap < 80 ? std::abs(gap - 40) < 3 : gap > 120 - 3 && gap < 120 + 100,
                 qPrintable(QString::number(gap)));
    }
    // The window's volume is its own: the render keys at its own.
    QCOMPARE(window_->session.Volume().Amplitude, 7);
    Form().close();  // cancels the export
    QTRY_COMPARE_WITH_TIMEOUT(Entries(dir_->path()), QStringList(), 10000);
}

KEYLARK_GUI_TEST_MAIN(AudioExportTest)
#include "audio_export_test.moc"
