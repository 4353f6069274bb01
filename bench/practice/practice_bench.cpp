// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The menu generator "a-z 使用 aoa" (azwith1) in the shown main window: it appends its 2 400
// characters and blanks one at a time, each a change of the text that the window handles. Timed
// from the menu command to the text box painted with the whole text, several runs.
//
//   keylark_practice_bench [RUNS]
//
// Prints one line per run and a summary line:
//   azwith1_ms=MIN/MEDIAN/MAX   whole run, window painted [ms]
//   naive_ms=...                the same text set as "whole text plus one character" each time,
//                               for comparison (one run)
// Exits 1 when the median reaches 300 ms.

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "keying/null_ports.h"
#include "sound/audio_output.h"
#include "ui/unit1.h"

namespace {

// Lets the window handle what the run left queued and paints the text box now.
void Settle(keylark::TForm1& form) {
    QCoreApplication::processEvents();
    form.Memo1->viewport()->repaint();
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    keylark::AudioOutput audio(keylark::DefaultAudioOptions());
    keylark::SilentSpeech speech;
    keylark::KeyingSession session(audio, speech);
    keylark::TForm1 form(session);
    form.show();
    QElapsedTimer shown;
    shown.start();
    while (!(form.windowHandle() && form.windowHandle()->isExposed()) && shown.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    if (!form.windowHandle()->isExposed()) {
        std::fprintf(stderr, "the window was not shown\n");
        return 2;
    }

    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        form.Memo1->SetText(U"cq");  // a different text to start from each time
        Settle(form);
        QElapsedTimer t;
        t.start();
        form.azwith1->trigger();
        Settle(form);
        ms.push_back(t.nsecsElapsed() / 1e6);
        const qsizetype length = form.Memo1->toPlainText().size();
        std::printf("run %d: %.1f ms, %lld characters\n", i + 1, ms.back(),
                    static_cast<long long>(length));
        if (length != 2400) return 2;
    }

    // For comparison: the whole text set again at every character.
    const std::u32string text = form.Memo1->Text();
    form.Memo1->SetText(U"cq");
    Settle(form);
    QElapsedTimer t;
    t.start();
    form.Memo1->Clear();
    for (char32_t c : text) form.Memo1->SetText(form.Memo1->Text() + c);
    Settle(form);
    const double naive = t.nsecsElapsed() / 1e6;

    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    std::printf("azwith1_ms=%.1f/%.1f/%.1f naive_ms=%.1f\n", ms.front(), median, ms.back(), naive);
    return median < 300 ? 0 : 1;
}
