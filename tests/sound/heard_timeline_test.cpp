// Input on the ear's time line, on the program's own sound output: the window's keyer runs
// 150 ms ahead of what is heard, and every input acts as if it had come between the last step
// heard and the first one not yet heard. A step is heard from where its time on the time line
// begins: its character gap (or its speech). Each case is compared with the same input given
// between those two steps on the engine without a lead (the harness of the engine's own tests,
// where input is handled between steps): the sound heard, the displays shown and the state at
// the end must be the same, and a step computed ahead and withdrawn must leave no trace.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "keying/text8.h"
#include "tests/keying/virtual_harness.h"
#include "tests/sound/engine_rig.h"
#include "tests/sound/window_rig.h"

namespace keylark {
namespace {

using testing::HeardSound;
using testing::VirtualKeyer;
using testing::WindowRig;
using Field = KeyingPanel::Field;
using Option = KeyingPanel::Option;
using Lines = std::vector<std::string>;

enum class Input { Pause, Stop, Clear, Run, Speaker, Close, Received };
enum class Speech { None, Before, After, Both };

std::string Name(Input input) {
    switch (input) {
        case Input::Pause:
            return "pause";
        case Input::Stop:
            return "stop";
        case Input::Clear:
            return "clear";
        case Input::Run:
            return "run";
        case Input::Speaker:
            return "speaker";
        case Input::Close:
            return "close";
        case Input::Received:
            return "received";
    }
    return "?";
}

bool SpeaksBefore(Speech s) {
    return s == Speech::Before || s == Speech::Both;
}
bool SpeaksAfter(Speech s) {
    return s == Speech::After || s == Speech::Both;
}
int PerStep(Speech s) {
    return 1 + SpeaksBefore(s) + SpeaksAfter(s);
}

// The settings of both keyers: the sound card, `wpm` for speed and spacing.
template <typename Panel>
void Set(Panel& panel, Speech speech, int wpm) {
    panel.fields[Field::Edit2] = std::to_string(wpm);
    panel.fields[Field::Edit3] = std::to_string(wpm);
    panel.checks[Option::CheckBox4] = SpeaksBefore(speech);
    panel.checks[Option::CheckBox5] = SpeaksAfter(speech);
}

const std::u32string kText = U"eeeeee";

void Prepare(WindowRig& w, Speech speech, int wpm) {
    Set(w.panel, speech, wpm);
    w.Type(kText);
    w.Run(0);
}

void Prepare(VirtualKeyer& k, Speech speech, int wpm) {
    k.speech.speakMs = testing::ToneSpeech::kMs;
    Set(k.panel, speech, wpm);
    k.Type(kText);
    k.At(0, "run", [&k] { k.sequencer.Button1Click(); });
}

void Give(WindowRig& w, Input input, std::int64_t atUs) {
    switch (input) {
        case Input::Pause:
            return w.Handle(atUs, &PlaybackSequencer::Button4Click);
        case Input::Stop:
            return w.Handle(atUs, &PlaybackSequencer::Button9Click);
        case Input::Clear:
            return w.Handle(atUs, &PlaybackSequencer::Button6Click);
        case Input::Run:
            return w.Run(atUs);
        case Input::Speaker:
            return w.At(atUs, [&w] { w.steps.RunHandler([&w] { w.panel.soundCard = false; }); });
        case Input::Close:
            return w.Close(atUs);
        case Input::Received:
            return w.HandOver(atUs, U"tttt");
    }
}

void Give(VirtualKeyer& k, Input input, std::int64_t atMs) {
    switch (input) {
        case Input::Pause:
            return k.At(atMs, "pause", [&k] { k.sequencer.Button4Click(); });
        case Input::Stop:
            return k.At(atMs, "stop", [&k] { k.sequencer.Button9Click(); });
        case Input::Clear:
            return k.At(atMs, "clear", [&k] { k.sequencer.Button6Click(); });
        case Input::Run:
            return k.At(atMs, "run", [&k] { k.sequencer.Button1Click(); });
        case Input::Speaker:
            return k.At(atMs, "speaker", [&k] { k.panel.soundCard = false; });
        case Input::Close:
            return k.At(atMs, "close", [&k] {
                k.sequencer.FormClose();
                k.steps.Shutdown();
            });
        case Input::Received:
            return k.HandOverAt(atMs, "received", [&k] { k.memo.SetText(U"tttt"); });
    }
}

bool Display(const std::string& what) {
    for (const char* kind : {"Panel1 ", "Panel2", "Edit5 ", "Edit6 ", "fields ", "run "}) {
        if (what.rfind(kind, 0) == 0) return true;
    }
    return false;
}

Lines Kinds(const std::vector<HeardSound>& heard) {
    Lines out;
    for (const HeardSound& h : heard) out.push_back(h.kind);
    return out;
}

// What the engine without a lead keyed: a sound placed at ms t is heard at ms t.
struct ModelSound {
    std::int64_t ms;
    std::int64_t lengthMs;
    std::string kind;
};
std::vector<ModelSound> ModelSounds(const VirtualKeyer& k) {
    std::vector<ModelSound> out;
    for (const auto& e : k.timeline.Entries()) {
        const std::string kind = e.what.substr(0, e.what.find(' '));
        if (kind == "dot" || kind == "dash") {
            out.push_back({e.ms, std::stoll(e.what.substr(kind.size() + 1)), kind});
        } else if (kind == "speak" && e.what != "speak ''") {
            out.push_back({e.ms, testing::ToneSpeech::kMs, "speak"});
        }
    }
    return out;
}
Lines Kinds(const std::vector<ModelSound>& sounds) {
    Lines out;
    for (const ModelSound& s : sounds) out.push_back(s.kind);
    return out;
}

Lines Displays(const std::vector<testing::TimedPanel::Written>& written) {
    Lines out;
    for (const auto& w : written) {
        if (Display(w.what)) out.push_back(w.what);
    }
    return out;
}
Lines Displays(const VirtualKeyer& k) {
    Lines out;
    for (const auto& e : k.timeline.Entries()) {
        if (Display(e.what)) out.push_back(e.what);
    }
    return out;
}

template <typename Keyer>
std::string EndState(const Keyer& k) {
    const auto& s = k.sequencer;
    const auto& p = k.panel;
    return "running " + std::to_string(s.Running) + " position " + std::to_string(s.Position) +
           " length " + std::to_string(s.TextLength) + " text " + ToUtf8(k.memo.Text()) + " | " +
           p.edit5 + " | " + p.edit6 + " | " + ToUtf8(p.panel2Caption) + " | " +
           testing::ColourName(p.panel1) + " " + testing::ColourName(p.panel2) + " fields " +
           std::to_string(p.fieldsEnabled) + " run " + std::to_string(p.runEnabled) + " font " +
           testing::ColourName(k.memo.FontColour()) + " timers " +
           std::to_string(k.timer1.Enabled()) + std::to_string(k.timer2.Enabled()) +
           std::to_string(k.timer3.Enabled()) + std::to_string(k.timer4.Enabled());
}

// The sound server is handed a chunk (10 ms) once it holds less than its buffer (40 ms), and a
// short sound whole with the chunk it begins in: a sound handed over can no longer be taken
// back. A step that begins with speech is kept from 30 ms before it is heard; from 40 ms before,
// it is still withdrawn; between the two it depends on where the chunks fall.
constexpr std::int64_t kSureHandedOverUs = 29'000;
constexpr std::int64_t kNotYetHandedOverUs = 41'000;

// When each character's step begins to be heard and where its sound ends, in the window with no
// input [µs from the run click].
struct Steps {
    bool speechFirst = false;
    std::vector<std::int64_t> starts;  // the character gap, or the speech before the tones
    std::vector<std::int64_t> firstSounds;
    std::vector<std::int64_t> ends;
    std::vector<std::int64_t> onsets;  // of every sound
    // How many characters are heard whole when input lands at `atUs`: those whose step has
    // begun to be heard, or whose first sound has been handed to the server; -1 when that is not
    // sure.
    int HeardAt(std::int64_t atUs) const {
        int n = 0;
        for (std::int64_t s : starts) {
            if (s <= atUs) {
                ++n;
            } else if (speechFirst && s - kSureHandedOverUs <= atUs) {
                ++n;
            } else if (speechFirst && s - kNotYetHandedOverUs < atUs) {
                return -1;
            }
        }
        return n;
    }
};

Steps Baseline(Speech speech, int wpm) {
    WindowRig w;
    Prepare(w, speech, wpm);
    w.RunUntil(INT64_MAX);
    const std::vector<HeardSound> heard = w.Heard();
    const auto n = static_cast<std::size_t>(PerStep(speech));
    EXPECT_EQ(heard.size(), kText.size() * n);
    const std::int64_t gapUs = std::int64_t{3000 / wpm} * 1000;
    Steps s;
    s.speechFirst = SpeaksBefore(speech);
    for (std::size_t i = 0; i + n <= heard.size(); i += n) {
        s.firstSounds.push_back(heard[i].us);
        s.starts.push_back(heard[i].us - (SpeaksBefore(speech) ? 0 : gapUs));
        s.ends.push_back(heard[i + n - 1].endUs);
    }
    for (const HeardSound& h : heard) s.onsets.push_back(h.us);
    return s;
}

// The end of step `step`'s sound on the engine without a lead [ms]: input given then is handled
// between that step and the next.
std::int64_t EndOfStepWithoutLead(Speech speech, int step, int wpm) {
    VirtualKeyer k;
    Prepare(k, speech, wpm);
    k.RunUntil(INT64_MAX);
    const std::vector<ModelSound> sounds = ModelSounds(k);
    if (step == 0) return 0;
    const ModelSound& last = sounds.at(static_cast<std::size_t>(step * PerStep(speech) - 1));
    return last.ms + last.lengthMs;
}

struct Case {
    const char* where;
    int step;  // the character's step the offset counts from (1-based)
    enum From { Start, FirstSound, End } from;
    std::int64_t offsetMs;
};

const Case kCases[] = {
    {"140 ms before the third's step: computed, not heard", 3, Case::Start, -140},
    {"75 ms before the third's step", 3, Case::Start, -75},
    {"10 ms into the third's step, before its first sound", 3, Case::Start, 10},
    {"5 ms into the third's first sound", 3, Case::FirstSound, 5},
    {"10 ms after the third's sound", 3, Case::End, 10},
    {"20 ms before the fourth's step: a speech before it handed over, not heard", 4, Case::Start,
     -20},
    {"30 ms into the fourth's step", 4, Case::Start, 30},
};

TEST(HeardTimeline, InputActsBetweenTheLastStepHeardAndTheFirstNotHeard) {
    for (const int wpm : {12, 20, 40})
        for (Speech speech : {Speech::None, Speech::Before, Speech::After, Speech::Both}) {
            const Steps steps = Baseline(speech, wpm);
            ASSERT_EQ(steps.starts.size(), kText.size());
            for (Input input : {Input::Pause, Input::Stop, Input::Clear, Input::Run, Input::Speaker,
                                Input::Close, Input::Received}) {
                for (const Case& c : kCases) {
                    SCOPED_TRACE(Name(input) + ", " + c.where + ", speech " +
                                 std::to_string(static_cast<int>(speech)) + ", " +
                                 std::to_string(wpm) + " wpm");
                    const auto i = static_cast<std::size_t>(c.step - 1);
                    const std::int64_t from = c.from == Case::Start        ? steps.starts[i]
                                              : c.from == Case::FirstSound ? steps.firstSounds[i]
                                                                           : steps.ends[i];
                    const std::int64_t atUs = from + c.offsetMs * 1000;
                    WindowRig w;
                    Prepare(w, speech, wpm);
                    Give(w, input, atUs);
                    w.RunUntil(INT64_MAX);

                    const int heard = steps.HeardAt(atUs);
                    if (heard < 0) continue;  // the chunks decide: no case of its own
                    if (input == Input::Close) {
                        // A close ends the sound being heard with a short fade, and nothing
                        // after it plays: what the sound server holds already (its buffer, 40 ms,
                        // and a chunk) at most.
                        const auto begunBy = [&](std::int64_t us) {
                            return std::count_if(steps.onsets.begin(), steps.onsets.end(),
                                                 [us](std::int64_t o) { return o <= us; });
                        };
                        const auto n = static_cast<std::int64_t>(w.Heard().size());
                        EXPECT_GE(n, begunBy(atUs));
                        EXPECT_LE(n, begunBy(atUs + 50'000));
                        continue;
                    }
                    VirtualKeyer between;
                    Prepare(between, speech, wpm);
                    Give(between, input, EndOfStepWithoutLead(speech, heard, wpm));
                    between.RunUntil(INT64_MAX);

                    EXPECT_EQ(Kinds(w.Heard()), Kinds(ModelSounds(between)));
                    EXPECT_EQ(Displays(w.panel.written), Displays(between));
                    EXPECT_EQ(EndState(w), EndState(between));
                }
            }
        }
}

}  // namespace
}  // namespace keylark
