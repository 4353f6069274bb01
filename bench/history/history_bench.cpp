// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The history at ten years of daily practice: 20 000 rounds of 100 characters (2 million
// character results) written into a fresh file in DIR, then the file's size, the time to write
// one more round, the time the window spends recording one, and the time to load the progress
// view's figures from a cold start, and the time the progress window takes to open on them (its
// figures loaded, its charts built and its first page painted). Timings as distributions (the
// machine is shared). The window runs on Qt's offscreen platform unless QT_QPA_PLATFORM says
// otherwise.
//
//   keylark_history_bench DIR [ROUNDS]

#include <sys/stat.h>

#include <QApplication>
#include <QPixmap>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "training/copy_alignment.h"
#include "training/history_store.h"
#include "training/koch_lessons.h"
#include "training/unit5.h"

using namespace keylark;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Spread {
    double median, p95, max;
};

Spread SpreadOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[v.size() * 95 / 100], v.back()};
}

// The `number`th round of ten years, of lesson `lesson`: 100 characters in 20 groups, copied with
// about one character in twenty wrong.
HistoryRound MakeRound(int number, int lesson, EngineRandom& random) {
    HistoryRound r;
    // 20 000 rounds over ten years: five or six a day.
    r.startedMs = 1'483'228'800'000 +
                  static_cast<std::int64_t>(number) * 3650 * 86'400'000 / 20'000 +
                  random.Below(600'000);
    r.lesson = lesson;
    r.source = "Koch 第 " + std::to_string(lesson) + " 课";
    r.speedField = "20";
    r.spacingField = "12";
    r.characterWpm = 24.0;
    r.overallWpm = 14.0 + random.Below(60) / 10.0;
    r.keyedUs = 120'000'000;
    const std::u32string characters = KochCharacters(lesson);
    r.sent = MakeCopyGroups(characters, 20, random);
    r.copied = r.sent;
    for (char32_t& c : r.copied) {
        if (c != U' ' && random.Below(20) == 0) {
            c = characters[static_cast<std::size_t>(
                random.Below(static_cast<std::int32_t>(characters.size())))];
        }
    }
    r.score = ScoreCopy(AlignCopy(r.sent, r.copied));
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [ROUNDS]\n", argv[0]);
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string dir = argv[1];
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 20'000;
    const std::string path = HistoryFilePath(dir);
    EngineRandom random(2027);

    std::int64_t characters = 0;
    const auto fillStart = Clock::now();
    {
        HistoryDatabase db(path);
        for (int i = 0; i < rounds; ++i) {
            const HistoryRound r = MakeRound(i, std::min(40, 2 + i / 500), random);
            characters += r.score.sent;
            db.Write(r);
        }
    }
    const double fillS = Ms(Clock::now() - fillStart) / 1000;
    struct stat st {};
    stat(path.c_str(), &st);
    const double sizeMb = static_cast<double>(st.st_size) / 1e6;

    // One more round into the full file, as the writer thread does it.
    std::vector<double> write;
    {
        HistoryDatabase db(path);
        for (int i = 0; i < 200; ++i) {
            const HistoryRound r = MakeRound(rounds + i, 40, random);
            const auto t = Clock::now();
            db.Write(r);
            write.push_back(Ms(Clock::now() - t));
        }
    }
    // What recording a round costs the window (the writer does the rest).
    std::vector<double> record;
    {
        HistoryStore store({dir, false, 2000});
        for (int i = 0; i < 200; ++i) {
            HistoryRound r = MakeRound(rounds + 200 + i, 40, random);
            const auto t = Clock::now();
            store.Record(std::move(r));
            record.push_back(Ms(Clock::now() - t));
        }
        store.WaitIdle();
    }
    // The progress view's figures, from a store opened cold.
    std::vector<double> load;
    std::size_t days = 0, points = 0;
    for (int i = 0; i < 10; ++i) {
        const auto t = Clock::now();
        HistoryStore store({dir, false, 2000});
        const ProgressFigures f = store.Progress();
        load.push_back(Ms(Clock::now() - t));
        days = f.days.size();
        points = f.speeds.size();
    }
    // The progress window opened on a store opened cold: shown (its figures loaded and its
    // charts built) and its first page painted.
    std::vector<double> open, paint, speedPage;
    std::size_t listed = 0;
    for (int i = 0; i < 10; ++i) {
        const auto t = Clock::now();
        HistoryStore store({dir, false, 2000});
        StepDispatcher dispatcher([](const UiText& message) {
            std::fprintf(stderr, "error: %s\n", message.Compose().c_str());
        });
        TForm5 form(store, dispatcher);
        form.show();
        const auto shown = Clock::now();
        QApplication::processEvents();
        const QPixmap painted = form.grab();
        open.push_back(Ms(Clock::now() - t));
        paint.push_back(Ms(Clock::now() - shown));
        listed = static_cast<std::size_t>(form.Rows[1]->rowCount());
        // The heaviest page: a point a round, overall and character speed.
        const auto page = Clock::now();
        form.PageControl1->setCurrentIndex(1);
        QApplication::processEvents();
        const QPixmap speeds = form.grab();
        speedPage.push_back(Ms(Clock::now() - page));
    }
    stat(path.c_str(), &st);

    const Spread w = SpreadOf(write), r = SpreadOf(record), l = SpreadOf(load);
    const Spread o = SpreadOf(open), p = SpreadOf(paint), sp = SpreadOf(speedPage);
    std::printf("rounds %d, character results %lld, written in %.1f s\n", rounds,
                static_cast<long long>(characters), fillS);
    std::printf(
        "database size          %.1f MB after the fill, %.1f MB at the end (target <= 50)\n",
        sizeMb, static_cast<double>(st.st_size) / 1e6);
    std::printf("write one round        median %.2f ms, p95 %.2f ms, max %.2f ms (target <= 20)\n",
                w.median, w.p95, w.max);
    std::printf("record (window side)   median %.3f ms, p95 %.3f ms, max %.3f ms\n", r.median,
                r.p95, r.max);
    std::printf(
        "progress figures       median %.1f ms, p95 %.1f ms, max %.1f ms (target <= 200;"
        " %zu days, %zu speed points)\n",
        l.median, l.p95, l.max, days, points);
    std::printf(
        "progress window opens  median %.1f ms, p95 %.1f ms, max %.1f ms (target <= 200;"
        " %zu speed rows listed)\n",
        o.median, o.p95, o.max, listed);
    std::printf("  of which the paint   median %.1f ms, max %.1f ms\n", p.median, p.max);
    std::printf("speed page shown       median %.1f ms, p95 %.1f ms, max %.1f ms\n", sp.median,
                sp.p95, sp.max);
    const bool met = sizeMb <= 50 && w.median <= 20 && l.median <= 200 && o.median <= 200;
    std::printf("%s\n", met ? "targets met" : "TARGET MISSED");
    return met ? 0 : 1;
}
