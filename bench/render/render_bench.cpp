// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The renderer's speed and memory: an hour of practice text at 20 wpm keyed into WAV, Vorbis and
// Opus on one core, each at its format's file rate. Reports for each format the audio's length,
// the CPU time it took (the render's own thread), the speed as a multiple of real time, and the
// resident memory after a tenth and at the end of the render. Then the cost of a tone's wave
// image: built by its rule's extended-precision sine, sample by sample, and as the tone synthesis
// builds it.
//
//   keylark_render_bench [DIR] [MINUTES]   (defaults $TMPDIR or /tmp, 60)
//
// Targets: WAV at least 200x real time, Vorbis and Opus at least 50x, memory at the end within
// 8 MiB of the figure after a tenth. Exits 1 when a target is missed.

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "bench/process_usage.h"
#include "sound/render_file.h"
#include "sound/render_output.h"
#include "sound/wave_image.h"

namespace {

using keylark::RenderSettings;

class NullSink final : public keylark::FrameSink {
  public:
    void Write(std::span<const std::int16_t>) override {}
};

// Random five-letter groups, as the window's "a - z" button makes them, enough for `minutes`.
std::u32string PracticeText(double minutes) {
    std::mt19937 random(20);
    std::uniform_int_distribution<int> letter(0, 25);
    auto groups = [&](int n) {
        std::u32string text;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < 5; ++j) text += static_cast<char32_t>(U'a' + letter(random));
            text += U' ';
        }
        return text;
    };
    // The length of a sample decides how many groups an hour takes.
    RenderSettings s = keylark::RenderSettings{};
    s.speed = s.spacing = "20";
    s.text = groups(100);
    NullSink sink;
    keylark::RenderOutput output(sink);
    const double sampleSeconds =
        static_cast<double>(keylark::RenderKeying(s, output).frames) / output.Rate();
    random.seed(20);
    return groups(static_cast<int>(100 * minutes * 60 / sampleSeconds * 1.01) + 1);
}

}  // namespace

int main(int argc, char* argv[]) {
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path dir = argc > 1 ? argv[1] : (tmp ? tmp : "/tmp");
    const double minutes = argc > 2 ? std::stod(argv[2]) : 60;
    RenderSettings settings = keylark::RenderSettings{};
    settings.speed = settings.spacing = "20";
    settings.amplitude = 100;
    settings.text = PracticeText(minutes);

    struct Target {
        const char* extension;
        double times;  // real time
    };
    int status = 0;
    for (const Target& t : {Target{"wav", 200}, Target{"ogg", 50}, Target{"opus", 50}}) {
        const std::filesystem::path file =
            dir / (std::string("keylark-render-bench.") + t.extension);
        long rssTenth = -1;
        keylark::RenderWatch watch;
        watch.progress = [&](std::int64_t position, std::int64_t length, std::int64_t) {
            if (rssTenth < 0 && position * 10 >= length) rssTenth = keylark::bench::RssKib();
        };
        const std::int64_t cpu0 = keylark::bench::ThreadCpuUs();
        const keylark::RenderResult r = keylark::RenderToFile(settings, file.string(), watch);
        const double cpuS = (keylark::bench::ThreadCpuUs() - cpu0) / 1e6;
        const long rssEnd = keylark::bench::RssKib();
        const double audioS = static_cast<double>(r.frames) /
                              keylark::FileRateOf(settings, *keylark::FormatOfPath(file.string()));
        const double times = audioS / cpuS;
        const bool flat = rssEnd - rssTenth < 8 * 1024;
        std::printf(
            "format=%s audio_s=%.0f cpu_s=%.2f times_real_time=%.0f (target %.0f) "
            "file_mib=%.1f rss_tenth_kib=%ld rss_end_kib=%ld%s\n",
            t.extension, audioS, cpuS, times, t.times,
            static_cast<double>(std::filesystem::file_size(file)) / (1 << 20), rssTenth, rssEnd,
            times >= t.times && flat ? "" : "  MISSED");
        if (times < t.times || !flat) status = 1;
        std::filesystem::remove(file);
    }

    // A 428 ms dash (7 wpm) at the highest sample rate, 99 999 Hz: 42 799 samples.
    constexpr int kImages = 50;
    std::int64_t cpu0 = keylark::bench::ThreadCpuUs();
    unsigned sum = 0;
    for (int k = 0; k < kImages; ++k) {
        for (std::uint32_t i = 0; i < 42799; ++i) sum += keylark::ToneSample(i, 750, 100, 99999);
    }
    const double ruleUs = static_cast<double>(keylark::bench::ThreadCpuUs() - cpu0) / kImages;
    cpu0 = keylark::bench::ThreadCpuUs();
    for (int k = 0; k < kImages; ++k) sum += keylark::BuildWaveImage(750, 428, 100, 99999)[100];
    const double builtUs = static_cast<double>(keylark::bench::ThreadCpuUs() - cpu0) / kImages;
    std::printf("tone image of 42799 samples: rule's sine %.0f us, built %.0f us (%.1fx) [%u]\n",
                ruleUs, builtUs, ruleUs / builtUs, sum & 1);
    return status;
}
