// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "sound/render_keyer.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "keying/code_table.h"
#include "keying/driven_timer.h"
#include "keying/field_rules.h"
#include "keying/keying_timings.h"
#include "keying/keylark_error.h"
#include "keying/null_ports.h"
#include "keying/playback_sequencer.h"
#include "keying/step_rules.h"
#include "keying/text8.h"
#include "keying/whole_number.h"
#include "sound/element_output.h"
#include "sound/speech.h"
#include "sound/tone_synthesis.h"

namespace keylark {
namespace {

using Field = KeyingPanel::Field;
using Option = KeyingPanel::Option;

// The pieces of a text as the keyer reads them: lowercased as the keyer lowercases it (so that
// the keyer never has to write the text back), or with what it would go back at taken out, and
// never ending on the CR of a line break (its LF may come with the next piece).
class KeyedPieces {
  public:
    KeyedPieces(RenderText& text, bool skipUnknown) : text_(text), skipUnknown_(skipUnknown) {}

    // The next piece; empty once the text has ended.
    std::u32string Next() {
        while (!ended_) {
            std::u32string piece = text_.Read();
            ended_ = piece.empty();
            piece.insert(0, carry_);
            carry_.clear();
            if (!ended_ && piece.back() == U'\r') {
                carry_ = U"\r";
                piece.pop_back();
            }
            piece = skipUnknown_ ? KeyableText(piece) : LowercaseText(piece);
            if (!piece.empty()) return piece;
        }
        return {};
    }

  private:
    RenderText& text_;
    bool skipUnknown_;
    std::u32string carry_;
    bool ended_ = false;
};

// The practice text box, with the change rules the sequencer relies on. It holds a window of the
// text around the position being keyed: the keyer reads one position at a time, forward, so what
// lies behind it is let go and what lies ahead is read in as the keying comes near it.
class RenderMemo final : public PracticeTextBox {
  public:
    explicit RenderMemo(std::int32_t heldPositions)
        : high_(std::max(heldPositions, 3)), low_(std::max(high_ / 16, 2)) {}

    std::u32string Text() const override { return view_.Text(); }
    const Text8& View() const override { return view_; }
    void SetText(const std::u32string& text) override {
        if (text == view_.Text()) return;
        view_ = Text8(text);
        if (onChange) onChange();
    }
    void Clear() override { view_ = Text8(); }
    void SetFontColour(Colour) override {}

    // The text's start: enough of it to key for a while.
    void Start(KeyedPieces& pieces) {
        std::u32string start;
        while (Length8(start) < high_) {
            const std::u32string piece = pieces.Next();
            if (piece.empty()) break;
            start += piece;
        }
        SetText(start);
    }

    // Called between steps with the position to be keyed next: when little of the text lies ahead
    // of it, lets go of what lies behind it and reads more. Returns how many positions were let
    // go (the position of every character left moves back by that many).
    std::int32_t Slide(std::int32_t position, KeyedPieces& pieces) {
        if (view_.Length() - position >= low_) return 0;
        std::int32_t behind = std::clamp(position - 1, 0, view_.Length());
        while (behind > 0 && !view_.IsBoundary(behind)) --behind;
        if (behind > 0) view_.Replace(0, behind, U"");
        while (view_.Length() < high_) {
            const std::u32string piece = pieces.Next();
            if (piece.empty()) break;
            view_.Append(piece);
        }
        return behind;
    }

    std::function<void()> onChange;

  private:
    // The memo holds up to about high_ positions, and at least low_ of them lie ahead of the
    // keying unless the text ends sooner: a step at the memo's last position would end the run.
    std::int32_t high_, low_;
    Text8 view_;
};

// The settings as the window's fields, check boxes and device buttons; the displays show nothing.
class RenderPanel final : public BlindPanel {
  public:
    explicit RenderPanel(const RenderSettings& settings) : settings_(settings) {}
    std::string FieldText(Field field) const override {
        switch (field) {
            case Field::Edit1:
                return settings_.frequency;
            case Field::Edit2:
                return settings_.speed;
            case Field::Edit3:
                return settings_.spacing;
        }
        return {};
    }
    bool Checked(Option option) const override {
        if (option == Option::CheckBox4) return settings_.speakBefore;
        if (option == Option::CheckBox5) return settings_.speakAfter;
        return false;  // no hiding (nothing is shown), no repeat (a file ends)
    }
    bool SoundCardSelected() const override { return !settings_.speaker; }
    bool SpeakerSelected() const override { return settings_.speaker; }

  private:
    // Held by reference, so the settings must outlive the panel.
    const RenderSettings& settings_;
};

// Edit8 and the sample-rate message. The message cannot be shown in a file: it ends the run
// (CheckRenderSettings refuses such settings before a run starts).
class RenderToneWindow final : public ToneSynthesisWindow {
  public:
    explicit RenderToneWindow(const std::string& sampleRate) : sampleRate_(sampleRate) {}
    std::string SampleRateText() const override { return sampleRate_; }
    void ShowMessage(const std::string& text) override { throw KeylarkError(text); }

  private:
    std::string sampleRate_;
};

// The engine wired as the window wires it, with the renderer as its sound, pacer and clock.
class Keyer final : private StepHost {
  public:
    Keyer(const RenderSettings& settings, RenderOutput& output, std::int32_t heldPositions)
        : output_(output),
          memo_(heldPositions),
          panel_(settings),
          toneWindow_(settings.sampleRate),
          volume_{settings.amplitude},
          tone_(toneWindow_, output),
          speech_(output),
          elements_(panel_, tone_, output, output, volume_),
          sequencer_(SequencerPorts{memo_, panel_, timer1_, timer2_, timer3_, timer4_, elements_,
                                    speech_, output, network_}) {
        memo_.onChange = [this] { steps_.RunHandler([this] { sequencer_.Memo1Change(); }); };
    }

    RenderResult Run(KeyedPieces& pieces, std::int64_t length, const RenderWatch& watch) {
        steps_.RunHandler([this] { sequencer_.FormCreate(); });
        memo_.Start(pieces);
        RenderResult result;
        result.mostHeld = memo_.View().Length();
        // Positions of the text let go before the memo's first [8-bit positions].
        std::int64_t behind = 0;
        std::int32_t played = sequencer_.Position;
        steps_.RunStep([this] { sequencer_.Button1Click(); });
        for (;;) {
            if (failure_) throw KeylarkError(*failure_);
            if (watch.cancel && watch.cancel->load()) throw RenderCancelled();
            // A step that did not move on to the next character went back to the lead-in: the
            // window would key the text from its start again, for ever.
            if (sequencer_.Running && played >= 1 && sequencer_.Position != played + 1) {
                result.stop = RenderStop{behind + played, memo_.View().CharAt(played)};
                break;
            }
            if (!sequencer_.Running) break;  // finished
            if (watch.progress) {
                watch.progress(behind + sequencer_.Position, length, output_.WrittenFrames());
            }
            DrivenTimer* next = FirstDue({&timer1_, &timer2_, &timer3_, &timer4_});
            if (!next) break;
            const std::int32_t slid = memo_.Slide(sequencer_.Position, pieces);
            result.mostHeld = std::max(result.mostHeld, memo_.View().Length());
            sequencer_.Position -= slid;
            behind += slid;
            played = sequencer_.Position;
            next->CountdownEnded();
        }
        output_.Wait(std::max(sequencer_.Timings.WordGapMs, kShortestClosingMs));
        output_.Finish();
        result.frames = output_.WrittenFrames();
        return result;
    }

  private:
    void AfterStep() override { steps_.InputSettled(); }  // no input arrives
    void ReportError(const UiText& message) override {
        if (!failure_) failure_ = message;
    }

    RenderOutput& output_;
    RenderMemo memo_;
    RenderPanel panel_;
    NoNetwork network_;
    StepRules steps_{*this};
    DrivenTimer timer1_{output_, steps_, [this] { sequencer_.Timer1Timer(); }, 30};
    DrivenTimer timer2_{output_, steps_, [this] { sequencer_.Timer2Timer(); }, 30};
    DrivenTimer timer3_{output_, steps_, [this] { sequencer_.Timer3Timer(); }, 60};
    DrivenTimer timer4_{output_, steps_, [this] { sequencer_.Timer4Timer(); }, 1000};
    RenderToneWindow toneWindow_;
    KeyingVolume volume_;  // the keyer's own, as the settings give it
    ToneSynthesis tone_;
    EngineSpeech speech_;
    DeviceElementOutput elements_;
    PlaybackSequencer sequencer_;
    std::optional<UiText> failure_;
};

UiText Shown(const std::u32string& character) {
    if (character == U"\r" || character == U"\n") return Tr("RenderKeyer", "换行");
    if (character.size() == 1 && (character[0] < 0x20 || character[0] == 0x7F)) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character[0]));
        return code;
    }
    return Tr("RenderKeyer", "“%1”").Arg(ToUtf8(character));
}

}  // namespace

void CheckRenderSettings(const RenderSettings& s) {
    // In the order the window reads them: the three fields and the timings at the start, the
    // sample rate at the first tone.
    const std::int32_t frequency = StrToInt(s.frequency);
    const std::int32_t speed = StrToInt(s.speed);
    const std::int32_t spacing = StrToInt(s.spacing);
    KeyingTimings timings;
    ComputeKeyingTimings(!s.speaker, s.speaker, speed, spacing, timings);
    const std::int32_t rate = StrToInt(s.sampleRate);
    if (!s.speaker && std::int64_t{5} * frequency > std::int64_t{3} * rate) {
        throw KeylarkError(SampleRateTooLowMessage(rate));
    }
    if (s.amplitude < 0 || s.amplitude > 127)
        throw KeylarkError(Tr("RenderKeyer", "音量须在 0 到 127 之间"));
}

std::u32string KeyableText(const std::u32string& text) {
    const std::u32string lower = LowercaseText(text);
    std::u32string out;
    out.reserve(lower.size());
    for (std::size_t i = 0; i < lower.size(); ++i) {
        const char32_t c = lower[i];
        if (c == U'\r' || c == U'\n') {
            // A CR LF pair gives one space, not two; two separate line feeds still give two.
            if (c == U'\r' && i + 1 < lower.size() && lower[i + 1] == U'\n') ++i;
            out += U' ';
            continue;
        }
        bool keyable = true;
        const Text8 codes(std::u32string_view(&c, 1));
        // One character can yield several codes, and a single code missing from the table drops
        // the whole character.
        for (const char code : codes.Codes()) {
            if (LookUpCode(static_cast<unsigned char>(code)).kind == EntryKind::NotInTable) {
                keyable = false;
            }
        }
        if (keyable) out += c;
    }
    return out;
}

UiText RenderStopMessage(const RenderStop& stop) {
    return Tr("RenderKeyer",
              "第 %1 个字符 %2 不在码表中：窗口在此回到开头重新播放，音频到此为止（--skip-unknown "
              "或“跳过码表中没有的字符”跳过这样的字符）")
        .Arg(stop.position)
        .Arg(Shown(stop.character));
}

std::u32string HeldText::Read() {
    constexpr std::size_t kPiece = 16384;
    const std::u32string_view piece = text_.substr(std::min(at_, text_.size()), kPiece);
    at_ += piece.size();
    return std::u32string(piece);
}

std::int64_t HeldText::Length8(bool keyable) const {
    return keyable ? keylark::Length8(KeyableText(std::u32string(text_))) : keylark::Length8(text_);
}

RenderResult RenderKeying(const RenderSettings& settings, RenderText& text, RenderOutput& output,
                          const RenderWatch& watch) {
    CheckRenderSettings(settings);
    Keyer keyer(settings, output, watch.heldPositions);
    KeyedPieces pieces(text, settings.skipUnknown);
    // What the progress counts: the positions of the text as the keyer reads it.
    const std::int64_t length = text.Length8(settings.skipUnknown);
    return keyer.Run(pieces, length, watch);
}

RenderResult RenderKeying(const RenderSettings& settings, RenderOutput& output,
                          const RenderWatch& watch) {
    HeldText text(settings.text);
    return RenderKeying(settings, text, output, watch);
}

}  // namespace keylark
