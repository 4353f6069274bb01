// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// Keys a text through the real audio output and measures the recording against the keying
// engine's own timeline model of the same text.
//
//   keylark_bench play --wpm N --rate R [--seconds S] [--text T] --model FILE
//       keys the text (T, repeated until the model lasts S seconds) at N wpm with Edit8 = R
//       through the audio output (PulseAudio, ALSA), and writes the model's elements to FILE
//   keylark_bench analyze --model FILE --recording RAW [--rate 48000] [--threshold 0.1]
//       finds the tones in RAW (mono s16le; edges where |x| crosses threshold × peak), matches them
//       to the model and prints the errors; exits 1 when nothing was recorded or the tones do not
//       match the model, 2 when a target is missed (tone length within ±1 ms, onsets within ±2 ms
//       of the model, no hole inside a tone: a run of 0.5 ms or more below the threshold)
//       --stall-ms S: the sound server was stopped for S ms during the run; the onsets may be
//       late from one point on, by one step of 0 to S + 200 ms, and are measured after it
//       --lost-server 1: it was killed instead, and another started S ms later: the step may be
//       up to S + 600 ms. Pieces of one dot (50 ms at most in all) beside the whole dots are
//       what that server played of the dot it was playing when it went, and a dot that ends in
//       the last 10 ms of its recording (--first-frames N: where it ends) was rendered but not
//       yet played: either is reported and left out (the dot is played again on the next one)
//   keylark_bench analyze-streams --model FILE --log DIR
//       what the player's own streams were given (KEYLARK_STREAM_LOG=DIR while it played)
//       against the model: exits 0 when every dot was written whole, in order and at its place
//       to the sample within each stream (one step allowed), heard once (a dot across where a
//       given-up stream's server had played counts as cut, once), with the server never short
//       of frames inside a dot (short between dots, as while it catches up with its clock, is
//       reported apart); 2 otherwise

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "keying/text8.h"
#include "sound/audio_output.h"
#include "tests/sound/engine_rig.h"
#include "tests/sound/tone_analysis.h"

namespace {

using keylark::testing::ModelElement;

std::map<std::string, std::string> Args(int argc, char** argv, int from) {
    std::map<std::string, std::string> args;
    for (int i = from; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
    return args;
}

std::string Get(const std::map<std::string, std::string>& args, const std::string& key,
                const std::string& fallback = "") {
    const auto it = args.find(key);
    if (it != args.end()) return it->second;
    if (fallback.empty()) {
        std::cerr << "missing " << key << "\n";
        std::exit(64);
    }
    return fallback;
}

int Play(const std::map<std::string, std::string>& args) {
    const std::string wpm = Get(args, "--wpm");
    const std::string rate = Get(args, "--rate");
    const double seconds = std::stod(Get(args, "--seconds", "10"));
    const std::string unit =
        Get(args, "--text", "the quick brown fox jumps over the lazy dog 0123456789 ");
    // The words of the text, over and over, until the model lasts long enough.
    std::vector<std::string> words;
    for (std::size_t at = 0; at < unit.size();) {
        const std::size_t blank = unit.find(' ', at);
        const std::size_t end = blank == std::string::npos ? unit.size() : blank;
        if (end > at) words.push_back(unit.substr(at, end - at));
        at = end + 1;
    }
    if (words.empty()) return 64;
    std::u32string text;
    std::vector<ModelElement> model;
    for (std::size_t i = 0;
         model.empty() || (model.back().startMs - model.front().startMs) / 1000.0 < seconds; ++i) {
        text += keylark::FromUtf8(words[i % words.size()] + " ");
        model = keylark::testing::ModelElements(text, wpm, wpm, true);
    }

    std::ofstream out(Get(args, "--model"));
    for (const ModelElement& e : model) out << e.startMs << " " << e.lengthMs << "\n";

    keylark::AudioOutput audio;
    keylark::testing::EngineRig rig(audio, keylark::SteadyTime());
    rig.panel.fields[keylark::KeyingPanel::Field::Edit2] = wpm;
    rig.panel.fields[keylark::KeyingPanel::Field::Edit3] = wpm;
    rig.window.edit8 = rate;
    rig.Play(text);
    audio.Release();
    if (!rig.errors.empty() || !rig.window.messages.empty()) {
        std::cerr << "playback failed: "
                  << (rig.errors.empty() ? rig.window.messages[0] : rig.errors[0]) << "\n";
        return 1;
    }
    if (audio.OpenFailed()) {
        std::cerr << "no sound server or device: nothing was played\n";
        return 1;
    }
    return 0;
}

struct Stats {
    double mean = 0, maxAbs = 0;
    void Add(double v, std::size_t n) {
        mean += v / static_cast<double>(n);
        maxAbs = std::max(maxAbs, std::abs(v));
    }
};

int Analyze(const std::map<std::string, std::string>& args) {
    const int rate = std::stoi(Get(args, "--rate", "48000"));
    std::vector<ModelElement> model;
    {
        std::ifstream in(Get(args, "--model"));
        for (ModelElement e{}; in >> e.startMs >> e.lengthMs;) model.push_back(e);
    }
    std::ifstream raw(Get(args, "--recording"), std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(raw)),
                                  std::istreambuf_iterator<char>());
    std::vector<std::int16_t> frames(bytes.size() / 2);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        frames[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                              (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    int peak = 0;
    for (std::int16_t v : frames) peak = std::max(peak, std::abs(int{v}));
    std::printf("recording: %.1f s, peak %d\n", frames.size() / double(rate), peak);
    if (peak < 64) {
        std::printf("FAIL: the recording is silent, nothing was measured\n");
        return 1;
    }
    // The tone edges: where the signal leaves and comes back to silence (0 on a null sink).
    const double threshold = std::stod(Get(args, "--threshold", "0.1"));
    auto tones = keylark::testing::FindTones(frames, rate, threshold * peak,
                                             static_cast<std::int64_t>(rate) / 500);
    const double stallMs = std::stod(Get(args, "--stall-ms", "0"));
    const bool lostServer = Get(args, "--lost-server", "0") == "1";
    // The first server's recording ends here (frames; 0: one server): a dot that ends within
    // the sink's latency (10 ms) of it was rendered before the server went but would have been
    // played after: it counts as the dot the server was playing, cut, and is played again.
    const auto firstFrames = std::stoll(Get(args, "--first-frames", "0"));
    if (stallMs > 0 && lostServer && firstFrames > 0 && tones.size() == model.size() + 1) {
        const auto cut = std::find_if(tones.begin(), tones.end(), [&](const auto& t) {
            return t.end <= firstFrames && t.end > firstFrames - rate / 100 &&
                   t.Length() >= (model.front().lengthMs - 1.0) * rate / 1000.0;
        });
        if (cut != tones.end()) {
            std::printf(
                "the dot ending %.1f ms before the lost server's last frame was rendered, "
                "not yet played, when it went; played again whole on the next one\n",
                (firstFrames - cut->end) * 1000.0 / rate);
            tones.erase(cut);
        }
    }
    if (stallMs > 0 && lostServer && tones.size() > model.size()) {
        // A server that went while it played a dot leaves it cut in its recording; the dot is
        // played again whole on the next server. (A server that only stopped holds each dot
        // whole: it was handed over in one piece.)
        std::vector<keylark::testing::FoundTone> whole;
        double piecesMs = 0;
        int pieces = 0;
        for (const auto& t : tones) {
            if (t.Length() < (model.front().lengthMs - 1.0) * rate / 1000.0) {
                piecesMs += t.Length() * 1000.0 / rate;
                ++pieces;
            } else {
                whole.push_back(t);
            }
        }
        if (whole.size() == model.size() && piecesMs <= 55) {
            std::printf(
                "%d pieces of a dot (%.1f ms in all) played by the server before it went; the "
                "dot played again whole on the next one\n",
                pieces, piecesMs);
            tones = whole;
        }
    }
    if (tones.size() != model.size()) {
        std::printf("FAIL: %zu tones recorded, the model has %zu\n", tones.size(), model.size());
        // What was recorded, to see where a tone is missing, doubled or split.
        for (const auto& t : tones) {
            std::printf("  tone at %.1f ms, %.1f ms long\n", t.start * 1000.0 / rate,
                        t.Length() * 1000.0 / rate);
        }
        return 1;
    }
    const double perMs = rate / 1000.0;
    // Holes: the tone edges above join dips shorter than 2 ms, so a short underrun inside a
    // tone would pass for one tone. Count every run below the threshold inside a tone that is
    // longer than the waveform's own dips at a zero crossing (a small share of a period).
    const auto holeFrames = static_cast<std::int64_t>(std::ceil(0.5 * perMs));
    int holes = 0;
    double longestHoleMs = 0;
    for (const auto& t : tones) {
        std::int64_t quiet = 0;
        for (std::int64_t i = t.start; i < t.end; ++i) {
            if (std::abs(frames[static_cast<std::size_t>(i)]) <= threshold * peak) {
                ++quiet;
                continue;
            }
            if (quiet >= holeFrames) {
                ++holes;
                longestHoleMs = std::max(longestHoleMs, quiet / perMs);
            }
            quiet = 0;
        }
    }
    Stats length, onset;
    std::vector<double> onsetErrors;
    for (std::size_t i = 0; i < tones.size(); ++i) {
        onsetErrors.push_back((tones[i].start - tones.front().start) / perMs -
                              static_cast<double>(model[i].startMs - model.front().startMs));
    }
    // A stall: the onsets step once, at the largest rise from one onset to the next.
    double stepMs = 0;
    std::size_t stepAt = 0;
    if (stallMs > 0) {
        for (std::size_t i = 1; i < onsetErrors.size(); ++i) {
            const double rise = onsetErrors[i] - onsetErrors[i - 1];
            if (rise > stepMs) {
                stepMs = rise;
                stepAt = i;
            }
        }
        for (std::size_t i = stepAt; i < onsetErrors.size() && stepAt > 0; ++i) {
            onsetErrors[i] -= stepMs;
        }
        std::printf("onsets late by %.3f ms from element %zu on (stall %.0f ms)\n", stepMs,
                    stepAt + 1, stallMs);
    }
    for (std::size_t i = 0; i < tones.size(); ++i) {
        length.Add(tones[i].Length() / perMs - model[i].lengthMs, tones.size());
        onset.Add(onsetErrors[i], tones.size());
    }
    // Drift: the least-squares slope of the onset error over the run.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double n = static_cast<double>(tones.size());
    for (std::size_t i = 0; i < tones.size(); ++i) {
        const double x = static_cast<double>(model[i].startMs - model.front().startMs) / 60000.0;
        sx += x;
        sy += onsetErrors[i];
        sxx += x * x;
        sxy += x * onsetErrors[i];
    }
    const double slope =
        n > 1 && sxx * n - sx * sx > 0 ? (n * sxy - sx * sy) / (n * sxx - sx * sx) : 0;
    const double spanS = (model.back().startMs - model.front().startMs) / 1000.0;
    std::printf("elements %zu over %.1f s\n", tones.size(), spanS);
    std::printf("tone length error [ms]: mean %+.3f, max |%.3f|\n", length.mean, length.maxAbs);
    std::printf("onset error vs first onset [ms]: mean %+.3f, max |%.3f|\n", onset.mean,
                onset.maxAbs);
    std::printf("drift: %+.3f ms at the last onset, slope %+.3f ms/min\n", onsetErrors.back(),
                slope);
    std::printf("holes inside tones: %d (longest %.3f ms)\n", holes, longestHoleMs);
    // A new server is looked for every 0.3 s and its stream begins with 60 ms of silence.
    const double stepLimitMs = stallMs + (lostServer ? 600 : 200);
    const bool stepOk = stallMs <= 0 || (stepMs >= 0 && stepMs <= stepLimitMs);
    const bool ok = length.maxAbs <= 1.0 && onset.maxAbs <= 2.0 && holes == 0 && stepOk;
    if (!stepOk) std::printf("FAIL: the onsets stepped by more than the stall\n");
    std::printf("%s\n", ok ? "PASS" : "FAIL: a target was missed");
    return ok ? 0 : 2;
}

// What the program's own streams were given (KEYLARK_STREAM_LOG, sound/stream_log.h) against the
// model: every dot written whole, in order, once on the stream the server played it from, at its
// place to the sample within each stream (apart from one step, a stall), and the server never
// short of frames inside a dot.
int AnalyzeStreams(const std::map<std::string, std::string>& args) {
    std::vector<ModelElement> model;
    {
        std::ifstream in(Get(args, "--model"));
        for (ModelElement e{}; in >> e.startMs >> e.lengthMs;) model.push_back(e);
    }
    const std::string dir = Get(args, "--log");
    struct Heard {
        int stream;
        keylark::testing::FoundTone tone;
    };
    std::vector<Heard> heard;
    int streams = 0, cut = 0, givenBack = 0;
    std::int64_t underflows = 0, shortInside = 0;
    bool told = false;  // a server that tells its underflows
    double rate = 48000;
    for (int n = 1;; ++n) {
        const std::string base = dir + "/stream-" + std::to_string(n);
        std::ifstream log(base + ".log");
        if (!log) break;
        ++streams;
        std::int64_t played = -1, lastWriteUs = 0, ran = 0;
        bool failed = false;
        std::vector<std::pair<std::int64_t, std::int64_t>> shortAt;  // (count, time)
        std::vector<std::pair<std::int64_t, std::int64_t>> writes;   // (time, frames by then)
        for (std::string what; log >> what;) {
            std::string rest;
            std::getline(log, rest);
            std::istringstream line(rest);
            if (what == "open") {
                line >> lastWriteUs >> rate;
            } else if (what == "write") {
                std::int64_t pos = 0, frames = 0, t0 = 0;
                line >> pos >> frames >> t0 >> lastWriteUs;
                writes.emplace_back(lastWriteUs, pos + frames);
            } else if (what == "played") {
                line >> played;
            } else if (what == "underflows") {
                std::int64_t count = 0, t = 0;
                line >> count >> t;
                shortAt.emplace_back(count, t);
            } else if (what == "failed") {
                failed = true;
            }
        }
        std::ifstream raw(base + ".s16", std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(raw)),
                                      std::istreambuf_iterator<char>());
        std::vector<std::int16_t> frames(bytes.size() / 2);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            frames[i] =
                static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                          (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
        }
        int peak = 0;
        for (std::int16_t v : frames) peak = std::max(peak, std::abs(int{v}));
        const auto tones = keylark::testing::FindTones(frames, static_cast<std::int32_t>(rate),
                                                       0.1 * std::max(peak, 1),
                                                       static_cast<std::int64_t>(rate) / 500);
        // Running short once the last write is done is the stream's end, not a miss. Each time
        // it ran short before: whether where the writes stood lay inside a dot, and how fast the
        // server had been taking the stream (over the last ten writes, which follow its requests)
        // against real time. Short between dots, nothing heard was cut: a server that catches up
        // with its clock after a stop takes the silence written meanwhile faster than real time
        // and runs short at nearly every request.
        std::int64_t seen = 0;
        std::vector<double> silentPaces;
        std::int64_t silentTimes = 0;
        for (const auto& [count, t] : shortAt) {
            if (t > lastWriteUs) continue;
            const std::int64_t times = count - seen;
            seen = count;
            if (times <= 0) continue;
            ran += times;
            const auto end = std::find_if(writes.begin(), writes.end(),
                                          [t = t](const auto& w) { return w.first > t; });
            if (end == writes.begin()) continue;
            const auto begin = end - std::min<std::ptrdiff_t>(10, end - writes.begin());
            const auto& last = *std::prev(end);
            const double spanS = static_cast<double>(last.first - begin->first) / 1e6;
            const double pace =
                spanS > 0 ? static_cast<double>(last.second - begin->second) / rate / spanS : 0;
            // Inside a dot: the server played silence there, a hole in it. (Short just before
            // one moves its onset by the time it waited, as any late start does.)
            const bool sound = std::any_of(tones.begin(), tones.end(), [&](const auto& tone) {
                return tone.start < last.second && last.second < tone.end;
            });
            if (sound) {
                shortInside += times;
                std::printf("  stream %d ran short inside a dot at frame %" PRId64
                            ", the server taking it at %.2f times real time\n",
                            n, last.second, pace);
            } else {
                silentTimes += times;
                silentPaces.push_back(pace);
            }
        }
        if (!silentPaces.empty()) {
            std::sort(silentPaces.begin(), silentPaces.end());
            std::printf(
                "  stream %d ran short between dots %" PRId64
                " times, the server taking it at a median %.1f times real time (%.1f to %.1f)\n",
                n, silentTimes, silentPaces[silentPaces.size() / 2], silentPaces.front(),
                silentPaces.back());
        }
        // A stream that failed was heard up to where its server last said it had played: a dot
        // across that point was cut there, and what lies beyond was given to the next stream.
        for (const auto& t : tones) {
            if (failed && played >= 0 && t.start >= played) {
                ++givenBack;
            } else if (failed && played >= 0 && t.end > played) {
                ++cut;
            } else {
                heard.push_back({n, t});
            }
        }
        if (!shortAt.empty()) told = true;
        underflows += ran;
        std::printf("our stream %d: %zu dots written, %s%s; the server ran short %" PRId64
                    " times while it was written\n",
                    n, tones.size(), failed ? "failed, played up to " : "closed",
                    failed ? std::to_string(played).c_str() : "", ran);
    }
    if (streams == 0) {
        std::printf("FAIL: no stream log in %s\n", dir.c_str());
        return 1;
    }
    const double perMs = rate / 1000.0;
    bool ok = heard.size() == model.size();
    double lengthErr = 0, onsetErr = 0, stepMs = 0;
    if (ok) {
        // Onsets against the model within each stream, from its first dot on; one step allowed.
        std::vector<double> errors(heard.size());
        for (std::size_t i = 0, first = 0; i < heard.size(); ++i) {
            if (heard[i].stream != heard[first].stream) first = i;
            errors[i] = (heard[i].tone.start - heard[first].tone.start) / perMs -
                        static_cast<double>(model[i].startMs - model[first].startMs);
            lengthErr = std::max(lengthErr, std::abs(heard[i].tone.Length() / perMs -
                                                     static_cast<double>(model[i].lengthMs)));
        }
        std::size_t stepAt = 0;
        for (std::size_t i = 1; i < errors.size(); ++i) {
            if (heard[i].stream == heard[i - 1].stream && errors[i] - errors[i - 1] > stepMs) {
                stepMs = errors[i] - errors[i - 1];
                stepAt = i;
            }
        }
        for (std::size_t i = 0; i < errors.size(); ++i) {
            const bool after = stepAt > 0 && i >= stepAt && heard[i].stream == heard[stepAt].stream;
            onsetErr = std::max(onsetErr, std::abs(errors[i] - (after ? stepMs : 0)));
        }
        ok = lengthErr <= 0.1 && onsetErr <= 0.1;
    }
    std::printf(
        "our streams: %d; dots heard from them %zu of %zu (%d cut where a given-up stream's "
        "server had played, %d given to the next); lengths within %.3f ms, onsets within %.3f "
        "ms of the model in each stream apart from one step of %.3f ms; the server ran short "
        "%s, inside a dot %" PRId64 " times\n",
        streams, heard.size(), model.size(), cut, givenBack, lengthErr, onsetErr, stepMs,
        told || underflows > 0 ? (std::to_string(underflows) + " times").c_str()
                               : "never (or does not tell)",
        shortInside);
    ok = ok && shortInside == 0 && cut <= 1;
    std::printf("%s\n", ok ? "PASS: our streams wrote every dot whole, in order and in time"
                           : "FAIL: our streams did not write every dot whole and in time");
    return ok ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "play") return Play(Args(argc, argv, 2));
    if (mode == "analyze") return Analyze(Args(argc, argv, 2));
    if (mode == "analyze-streams") return AnalyzeStreams(Args(argc, argv, 2));
    std::cerr << "usage: keylark_bench play|analyze|analyze-streams ... (see bench/run.sh)\n";
    return 64;
}
