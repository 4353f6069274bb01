// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// How late a click may come and still withdraw the next character: the main window keys "eeeeee"
// into a recording device in real time, a pause is clicked through the X server (XTest) at a
// chosen distance from the third e's onset, and the recording says whether the third e was
// heard. The distances are narrowed down by bisection; every trial is printed with where its
// click landed, measured against the recording, and the figure is the latest click (closest to
// the onset) that still withdrew the e.
//
//   withdraw_latency --wpm N [--trials T]      (under an X server: QT_QPA_PLATFORM=xcb)

#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "sound/time_source.h"
#include "tests/ui/recorded_window.h"
#include "tests/ui/x_input_sender.h"

using keylark::SteadyTime;
using keylark::testing::RecordedWindow;
using keylark::testing::XInputSender;

namespace {

void Spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

XInputSender::Action ClickAt(int atMs, QWidget* w) {
    const QPoint p = w->mapToGlobal(w->rect().center());
    return XInputSender::Click(atMs, p.x(), p.y());
}

struct Trial {
    int clickMs;             // after the run click, as sent
    double fromOnsetMs = 0;  // where it landed: negative before the third e's onset
    std::size_t tones = 0;   // e's heard
};

// One run: the run click at 0, the pause at `clickMs` (none when negative).
std::optional<Trial> RunOnce(int wpm, int clickMs, int cycleGuessMs) {
    RecordedWindow window;
    keylark::TForm1& f = window.form;
    f.show();
    if (!QTest::qWaitForWindowExposed(&f)) return std::nullopt;
    f.Edit2->setFocus();
    f.Edit2->selectAll();
    QTest::keyClicks(f.Edit2, QString::number(wpm));
    f.Edit3->setFocus();
    f.Edit3->selectAll();
    QTest::keyClicks(f.Edit3, QString::number(wpm));
    f.Memo1->setFocus();
    QTest::keyClicks(f.Memo1, "eeeeee");
    Spin(200);
    XInputSender sender;
    const std::int64_t sentUs = SteadyTime().NowUs();
    std::vector<XInputSender::Action> actions{ClickAt(0, f.Button1)};
    if (clickMs >= 0) actions.push_back(ClickAt(clickMs, f.Button4));
    sender.Start(actions);
    Spin(std::max(clickMs, 0) + 8 * cycleGuessMs + 1000);
    sender.Join();
    const auto marks = window.Marks();
    const auto streams = window.device.Streams();
    if (marks.size() < 2 || streams.empty()) return std::nullopt;
    // The device plays from its open in real time; the e's come one cycle apart.
    const double cycleMs = marks[1].startMs - marks[0].startMs;
    const double thirdMs =
        static_cast<double>(streams.front().openedUs - sentUs) / 1000 + marks[1].startMs + cycleMs;
    Trial t{clickMs};
    t.fromOnsetMs = clickMs - thirdMs;
    t.tones = marks.size();
    return t;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    int wpm = 20;
    int trials = 8;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--wpm") == 0) wpm = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--trials") == 0) trials = std::atoi(argv[i + 1]);
    }
    // e: a dot, then the character gap and what is left of the step timer's countdown.
    const int cycleGuessMs = 1200 / wpm + 3 * 1200 / wpm + 3 * 1200 / wpm / 2;
    // Where the third e begins, without a pause.
    const std::optional<Trial> plain = RunOnce(wpm, -1, cycleGuessMs);
    if (!plain || plain->tones != 6) {
        std::printf("FAIL: a run without a pause did not key six e's\n");
        return 1;
    }
    const int onsetMs = static_cast<int>(-plain->fromOnsetMs);
    std::printf("%d wpm: the third e begins %d ms after the run click\n", wpm, onsetMs);
    // Bisection on the click's distance before the onset [ms]: withdrawn at `early`, heard
    // at `late`.
    int early = -200, late = 20;
    double latestWithdrawn = -1e9, earliestHeard = 1e9;
    int failed = 0;
    for (int i = 0; i < trials; ++i) {
        const int target = (early + late) / 2;
        const std::optional<Trial> t = RunOnce(wpm, onsetMs + target, cycleGuessMs);
        if (!t) {
            ++failed;
            continue;
        }
        const bool withdrawn = t->tones == 2;
        std::printf("  click aimed %+d ms, landed %+.1f ms from the onset: %zu e heard, %s\n",
                    target, t->fromOnsetMs, t->tones, withdrawn ? "withdrawn" : "heard");
        if (withdrawn) {
            early = target;
            latestWithdrawn = std::max(latestWithdrawn, t->fromOnsetMs);
        } else {
            late = target;
            earliestHeard = std::min(earliestHeard, t->fromOnsetMs);
        }
    }
    std::printf(
        "%d wpm: latest click that withdrew the next e: %.1f ms before its onset; "
        "earliest that did not: %.1f ms before (%d trials failed)\n",
        wpm, -latestWithdrawn, -earliestHeard, failed);
    return failed == trials ? 1 : 0;
}
