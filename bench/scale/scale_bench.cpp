// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The text-size benchmark: the main window keys a pasted practice text of a given size at 20 wpm
// into a recording device that plays in real time, and reports what the text's size costs.
//
//   keylark_scale_bench BYTES SECONDS [latin|chinese|unbroken]
//
// The text is "paris " words (latin, the default), Chinese sentences without blanks (each
// character two 8-bit positions), or Latin letters without a blank (unbroken).
//
// Prints one line of key=value pairs:
//   bytes             the practice text's length in 8-bit positions, in one paragraph
//   paste_ms          from the paste until the window has handled it and is idle again [ms]
//   paint_ms          one paint of the text box's visible lines
//   type_ms           a character typed in the middle of the text, handled and painted [ms]
//   step_ui_cpu_ms    CPU time of the user-interface thread per step while keying [ms]
//   steps             the steps that time was spread over
//   char_gap_err_ms   largest deviation of a character gap from 150 ms [ms]
//   word_gap_err_ms   largest deviation of a word gap from 425 ms (word space 200 ms, the step
//                     timer's 75 ms and the next character's 150 ms) [ms]
//   gaps              the gaps measured
//   rss_idle_kib      resident memory before the paste [KiB]
//   rss_pasted_kib    resident memory once the pasted text is in the box [KiB]
//   rss_keying_kib    resident memory at the end of the keying [KiB]

#include <malloc.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bench/process_usage.h"
#include "keying/null_ports.h"
#include "sound/audio_output.h"
#include "sound/time_source.h"
#include "tests/sound/recording_device.h"
#include "tests/ui/recorded_marks.h"
#include "ui/unit1.h"

namespace {

void Spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A word repeated in one paragraph ("paris " words, or "paris" without blanks), made up to the
// length with "s" (a line break would send playback back to the first character); every
// character of "paris" outlasts the step timer's countdown, so the gaps do not depend on the
// character.
QString Repeated(const QString& word, long bytes) {
    QString text;
    text.reserve(bytes);
    while (text.size() + word.size() <= bytes) text += word;
    while (text.size() < bytes) text += QLatin1Char('s');
    return text;
}

// Chinese sentences in one paragraph, no blanks: lines break between the characters.
QString ChineseText(long bytes) {
    const QString sentence =
        QString::fromUtf8("今天天气很好我们一起练习电码，发报和收报都要认真。");
    QString text;
    text.reserve(bytes / 2);
    while ((text.size() + sentence.size()) * 2 <= bytes) text += sentence;
    while (text.size() * 2 < bytes) text += QChar(0x4E2D);
    return text;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s BYTES SECONDS [latin|chinese|unbroken]\n", argv[0]);
        return 2;
    }
    const long bytes = std::atol(argv[1]);
    const int seconds = std::atoi(argv[2]);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("keylark"));

    keylark::RecordingDevice device(keylark::SteadyTime());
    keylark::AudioOutputOptions options = keylark::DefaultAudioOptions();
    options.backends = {device.Factory()};
    keylark::AudioOutput audio(options);
    keylark::SilentSpeech speech;
    keylark::KeyingSession session(audio, speech);
    keylark::TForm1 form(session);
    form.show();
    Spin(500);
    form.Edit2->setText(QStringLiteral("20"));
    const std::string_view kind = argc > 3 ? argv[3] : "latin";
    const QString text = kind == "chinese"    ? ChineseText(bytes)
                         : kind == "unbroken" ? Repeated(QStringLiteral("paris"), bytes)
                                              : Repeated(QStringLiteral("paris "), bytes);
    QApplication::clipboard()->setText(text);
    Spin(200);
    const long rssIdle = keylark::bench::RssKib();

    QElapsedTimer paste;
    paste.start();
    form.Memo1->setFocus();
    form.Memo1->paste();
    QCoreApplication::processEvents();
    const double pasteMs = paste.nsecsElapsed() / 1e6;
    // What one paint of the visible lines costs (as when a step changes the text's colour).
    QElapsedTimer paint;
    paint.start();
    form.Memo1->viewport()->repaint();
    const double paintMs = paint.nsecsElapsed() / 1e6;
    // A character typed in the middle of the text, until the window has handled and painted it;
    // the typing is then undone, so the keyed text is the pasted one.
    constexpr int kTyped = 20;
    form.Memo1->SetCursorOffset(form.Memo1->View().Length() / 2);
    QElapsedTimer typing;
    typing.start();
    for (int i = 0; i < kTyped; ++i) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, QStringLiteral("s"));
        QCoreApplication::sendEvent(form.Memo1, &key);
        QCoreApplication::processEvents();
    }
    const double typeMs = typing.nsecsElapsed() / 1e6 / kTyped;
    form.Memo1->undo();
    Spin(300);
    const long rssPasted = keylark::bench::RssKib();
    // The recording device keeps every frame in one growing vector. With glibc's sliding mmap
    // threshold (raised by each large block freed, such as the paste's copies of the text), the
    // old copies of that vector would stay resident while keying, a growth that is the
    // benchmark's own; from here on a fixed threshold keeps what is measured the window's.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);

    form.Button1->click();
    Spin(3000);  // the stream settles
    const std::int32_t firstPosition = form.Sequencer().Position;
    const std::int64_t cpu0 = keylark::bench::ThreadCpuUs();
    Spin(seconds * 1000);
    const std::int64_t cpu1 = keylark::bench::ThreadCpuUs();
    const std::int32_t steps = form.Sequencer().Position - firstPosition;
    const long rssKeying = keylark::bench::RssKib();
    form.Button9->click();
    Spin(300);

    const auto marks = keylark::testing::FindMarks(device.AllFrames(), audio.StreamRate());
    double charErr = 0, wordErr = 0;
    int gaps = 0;
    for (std::size_t k = 2; k < marks.size(); ++k) {  // the first character's lead-in aside
        const double gap = marks[k].startMs - (marks[k - 1].startMs + marks[k - 1].lengthMs);
        if (gap < 100) continue;  // inside a character
        ++gaps;
        if (gap < 300) {
            charErr = std::max(charErr, std::abs(gap - 150));
        } else {
            wordErr = std::max(wordErr, std::abs(gap - 425));
        }
    }
    std::printf(
        "bytes=%ld paste_ms=%.1f paint_ms=%.1f type_ms=%.2f step_ui_cpu_ms=%.3f steps=%d "
        "char_gap_err_ms=%.2f "
        "word_gap_err_ms=%.2f gaps=%d rss_idle_kib=%ld rss_pasted_kib=%ld rss_keying_kib=%ld\n",
        static_cast<long>(form.Memo1->View().Length()), pasteMs, paintMs, typeMs,
        steps > 0 ? (cpu1 - cpu0) / 1000.0 / steps : -1.0, steps, charErr, wordErr, gaps, rssIdle,
        rssPasted, rssKeying);
    return 0;
}
