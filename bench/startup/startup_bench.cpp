// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// One run of the start-up benchmark: the program's own start-up (the window over the real audio
// output), then its cost at rest and while keying.
//
//   keylark_startup_bench LAUNCH_NS [IDLE_S KEYING_S]
//
// LAUNCH_NS is CLOCK_REALTIME in nanoseconds taken just before the process was started. Prints
// one line of key=value pairs:
//   first_frame_ms  launch to the end of the window's first paint [ms]
//   rss_kib         resident memory half a second after that [KiB]
//   idle_cpu_pct    CPU time of all the process's threads over IDLE_S seconds of rest, as a
//                   percentage of one core
//   keying_cpu_pct  the same while keying a long text at 20 wpm (after a 3 s warm-up)
//   keying_ui_thread_cpu_pct  the user-interface thread's part of that
//   stream          whether a sound stream was open while keying (1) or not (0)

#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/process_usage.h"
#include "keying/null_ports.h"
#include "sound/audio_output.h"
#include "ui/unit1.h"

namespace {

std::int64_t RealtimeNs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

void Spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct CpuUse {
    double all;  // all threads [% of one core]
    double ui;   // the user-interface thread alone [% of one core]
};

// CPU use over `seconds` of the event loop (called on the user-interface thread).
CpuUse MeasureCpu(int seconds) {
    QElapsedTimer wall;
    const std::int64_t all0 = keylark::bench::ProcessCpuUs();
    const std::int64_t ui0 = keylark::bench::ThreadCpuUs();
    wall.start();
    Spin(seconds * 1000);
    const double us = static_cast<double>(wall.nsecsElapsed() / 1000);
    return {100.0 * static_cast<double>(keylark::bench::ProcessCpuUs() - all0) / us,
            100.0 * static_cast<double>(keylark::bench::ThreadCpuUs() - ui0) / us};
}

// Notes the end of the first paint of the window: the first paint event of any of its widgets,
// then the return to the event loop once the whole frame has been painted and flushed.
class FirstFrame : public QObject {
  public:
    explicit FirstFrame(QWidget* window) : window_(window) {}
    std::int64_t doneNs = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == window_) {
            seen_ = true;
            QTimer::singleShot(0, this, [this] { doneNs = RealtimeNs(); });
        }
        return false;
    }

  private:
    QWidget* window_;
    bool seen_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
    const std::int64_t launchNs = argc > 1 ? std::atoll(argv[1]) : RealtimeNs();
    const int idleSeconds = argc > 2 ? std::atoi(argv[2]) : 10;
    const int keyingSeconds = argc > 3 ? std::atoi(argv[3]) : 10;

    // As app/main.cpp starts the program.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("keylark"));
    keylark::AudioOutput audio(keylark::DefaultAudioOptions());
    keylark::SilentSpeech speech;
    keylark::KeyingSession session(audio, speech);
    keylark::TForm1 form1(session);
    FirstFrame probe(&form1);
    app.installEventFilter(&probe);
    form1.show();

    while (probe.doneNs == 0) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    app.removeEventFilter(&probe);
    const double firstFrameMs = static_cast<double>(probe.doneNs - launchNs) / 1e6;
    Spin(500);
    const long rss = keylark::bench::RssKib();

    const CpuUse idle = MeasureCpu(idleSeconds);

    QString text;
    for (int i = 0; i < 200; ++i) text += QStringLiteral("paris ");
    form1.Edit2->setText(QStringLiteral("20"));  // copied into the spacing
    form1.Memo1->setPlainText(text);
    form1.Button1->click();
    Spin(3000);
    const bool stream = audio.StreamOpen();
    const CpuUse keying = MeasureCpu(keyingSeconds);
    form1.Button9->click();

    std::printf(
        "first_frame_ms=%.1f rss_kib=%ld idle_cpu_pct=%.3f keying_cpu_pct=%.3f "
        "keying_ui_thread_cpu_pct=%.3f stream=%d\n",
        firstFrameMs, rss, idle.all, keying.all, keying.ui, stream ? 1 : 0);
    return 0;
}
