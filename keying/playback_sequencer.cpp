// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "keying/playback_sequencer.h"

#include <string>

#include "keying/code_table.h"
#include "keying/text8.h"
#include "keying/whole_number.h"

namespace keylark {
namespace {

using Field = KeyingPanel::Field;
using Option = KeyingPanel::Option;

}  // namespace

// Copying the ports copies references only, so the objects behind them must outlive the sequencer.
PlaybackSequencer::PlaybackSequencer(const SequencerPorts& ports) : ports_(ports) {}

// The values are copied now, while the returned function writes through this, so it must not be
// called once the sequencer is gone. Timers and displays are not part of what it puts back.
std::function<void()> PlaybackSequencer::Save() {
    return [this, running = Running, position = Position, length = TextLength, hz = ToneHz,
            timings = Timings] {
        Running = running;
        Position = position;
        TextLength = length;
        ToneHz = hz;
        Timings = timings;
    };
}

template <typename F>
void PlaybackSequencer::Halting(F&& f) {
    try {
        f();
    } catch (...) {
        // CharacterStart arms the step timer before the elements sound, so a failure in a later
        // element would otherwise leave the next step due.
        ports_.timer1.SetEnabled(false);
        throw;
    }
}

void PlaybackSequencer::StartPlayback() {
    Halting([this] {
        // A step timer event that arrives after a pause ends here, which breaks the chain of steps
        // without touching Position.
        if (!Running) return;
        // Writing back raises the change handler only when the lowercase text differs; a text
        // that is lowercase already is left alone without being read.
        if (ports_.memo.View().HasCapitals()) {
            // When this changes the text, Memo1Change runs inside this call, before the length is
            // read below.
            ports_.memo.SetText(LowercaseText(ports_.memo.Text()));
        }
        // Read afresh at every step, so text added or removed during playback moves the end.
        TextLength = ports_.memo.View().Length();
        ToneHz = StrToInt(ports_.panel.FieldText(Field::Edit1));
        const std::int32_t speed = StrToInt(ports_.panel.FieldText(Field::Edit2));
        const std::int32_t spacing = StrToInt(ports_.panel.FieldText(Field::Edit3));
        ports_.memo.SetFontColour(ports_.panel.Checked(Option::CheckBox1) ? Colour::Cream
                                                                          : Colour::Black);
        ComputeKeyingTimings(ports_.panel.SoundCardSelected(), ports_.panel.SpeakerSelected(),
                             speed, spacing, Timings);
        // Both intervals are set before the step that may arm these timers. On the sound card a
        // spacing of 20 gives a CharGapMs of 3000 / 20 = 150 and an interval of 75 ms.
        ports_.timer1.SetInterval(StepInterval(Timings));
        ports_.timer2.SetInterval(StepInterval(Timings));
        ports_.panel.SetSpeedFieldsEnabled(false);
        StepPlayback();
    });
}

void PlaybackSequencer::StepPlayback() {
    ports_.panel.SetEdit6(Tr("PlaybackSequencer", "已读数量:   %1").Arg(Position));
    const Text8& text = ports_.memo.View();
    const unsigned char code = text.CodeAt(Position);
    const std::u32string shown = text.CharAt(Position);
    ports_.panel.SetPanel2Caption(shown);
    if (ports_.panel.Checked(Option::CheckBox4)) ports_.speech.SpeakText(shown);

    const CodeEntry& entry = LookUpCode(code);
    switch (entry.kind) {
        case EntryKind::WordSpace:
            WordSpace();
            break;
        case EntryKind::Elements:
            CharacterStart();
            for (std::size_t i = 0; i < entry.elements.size(); ++i) {
                // The gap goes between elements only; the pause before the character was already
                // made by CharacterStart.
                if (i > 0) ports_.output.ElementGap(Timings);
                if (entry.elements[i] == '.') {
                    ports_.output.PlayDot(ToneHz, Timings);
                } else {
                    ports_.output.PlayDash(ToneHz, Timings);
                }
            }
            break;
        case EntryKind::NotInTable:
            // Back to the lead-in: the next step plays the first character again.
            Position = 0;
            CharacterStart();
            break;
    }

    if (ports_.panel.Checked(Option::CheckBox5)) ports_.speech.SpeakText(shown);
    // Tested before FinishPlayback, which sets Position to 0 and would make the end
    // unrecognisable.
    if (ports_.panel.Checked(Option::CheckBox3) && Position >= ports_.memo.View().Length()) {
        ports_.timer3.SetEnabled(true);
    }
    // With three characters the steps run at positions 0, 1, 2 and 3, and the last one finishes.
    // An empty text finishes at position 0.
    if (Position >= TextLength) FinishPlayback();
    // Also runs after a finish or an unknown character, turning their 0 into 1, so the next step
    // takes the first character without the lead-in.
    Position += 1;
}

void PlaybackSequencer::CharacterStart() {
    ports_.pacer.Wait(Timings.CharGapMs);
    // Armed after the wait but before the elements, so the countdown to the next step does not
    // include the gap. On the last character FinishPlayback turns it off again.
    ports_.timer1.SetEnabled(true);
}

void PlaybackSequencer::WordSpace() {
    // This pause adds to the CharGapMs that the next character waits for itself.
    ports_.pacer.Wait(Timings.WordGapMs);
    ports_.timer1.SetEnabled(true);
}

// Called from within StepPlayback, which still adds 1 to Position afterwards. The panel colours
// and caption stay until timer2 falls due.
void PlaybackSequencer::FinishPlayback() {
    Running = false;
    Position = 0;
    ports_.timer1.SetEnabled(false);
    ports_.panel.SetEdit5(" ");
    ports_.panel.SetEdit6(" ");
    ports_.panel.SetSpeedFieldsEnabled(true);
    ports_.timer2.SetEnabled(true);
}

void PlaybackSequencer::FormCreate() {
    Running = true;
    TextLength = 0;
    // Clear does not raise Memo1Change, hence the length is zeroed by hand above.
    ports_.memo.Clear();
}

void PlaybackSequencer::FormClose() {
    Running = false;
    for (OneShotTimer* timer : {&ports_.timer1, &ports_.timer2, &ports_.timer3, &ports_.timer4}) {
        timer->SetEnabled(false);
    }
}

// Position is left as it is, so a run after a pause goes on with the next character not yet keyed.
void PlaybackSequencer::Button1Click() {
    Running = true;
    ports_.panel.SetPanel1Colour(Colour::Red);
    TextLength = ports_.memo.View().Length();
    ports_.panel.SetEdit5(Tr("PlaybackSequencer", "字符: %1").Arg(TextLength));
    StartPlayback();
}

// The step timer may stay armed: its next event turns it off and StartPlayback returns because
// Running is false.
void PlaybackSequencer::Button4Click() {
    Running = false;
    // A repeat armed by the last character's step would otherwise undo the pause.
    ports_.timer3.SetEnabled(false);
    ports_.panel.SetSpeedFieldsEnabled(true);
}

void PlaybackSequencer::Button9Click() {
    // A later run starts at the first character, past the lead-in at 0.
    Position = 1;
    Running = false;
    ports_.timer1.SetEnabled(false);
    ports_.timer3.SetEnabled(false);
    ports_.panel.SetSpeedFieldsEnabled(true);
}

void PlaybackSequencer::Button6Click() {
    Running = false;
    Position = 0;
    ports_.timer1.SetEnabled(false);
    ports_.timer3.SetEnabled(false);
    ports_.memo.Clear();
    ports_.panel.SetEdit5(" ");
    ports_.panel.SetEdit6(" ");
    ports_.panel.SetSpeedFieldsEnabled(true);
    // Memo1Change only ever enables the run button, and Clear does not raise it, so it is disabled
    // here.
    ports_.panel.SetRunEnabled(false);
    ports_.timer2.SetEnabled(true);
}

void PlaybackSequencer::Memo1Change() {
    TextLength = ports_.memo.View().Length();
    ports_.panel.SetEdit5(Tr("PlaybackSequencer", "字符: %1").Arg(TextLength));
    if (TextLength > 0) ports_.panel.SetRunEnabled(true);
    // When the change comes from StartPlayback's own lowercasing, the colour set there afterwards
    // replaces this one.
    if (ports_.network.HideMessageChecked()) ports_.memo.SetFontColour(Colour::White);
    if (ports_.network.AutoPlayChecked() && ports_.network.ReceiverOn()) {
        // Further changes while timer4 is armed do not restart its countdown.
        ports_.timer4.SetEnabled(true);
    }
}

void PlaybackSequencer::CheckBox2Click() {
    ports_.panel.SetPanel2Colour(ports_.panel.Checked(Option::CheckBox2) ? Colour::Gray
                                                                         : Colour::Cream);
}

void PlaybackSequencer::Timer1Timer() {
    // Turned off first because enabling an enabled timer changes nothing: CharacterStart could not
    // start a new countdown otherwise.
    ports_.timer1.SetEnabled(false);
    StartPlayback();
}

void PlaybackSequencer::Timer2Timer() {
    ports_.panel.SetPanel1Colour(Colour::Cream);
    ports_.panel.SetPanel2Colour(Colour::Cream);
    ports_.panel.SetPanel2Caption(U" ");
    ports_.timer2.SetEnabled(false);
    ports_.memo.SetFontColour(Colour::Black);
}

void PlaybackSequencer::Timer3Timer() {
    Running = true;
    ports_.panel.SetPanel1Colour(Colour::Red);
    try {
        StartPlayback();
    } catch (...) {
        // A failed restart must not leave the repeat timer armed to fail again and again.
        ports_.timer3.SetEnabled(false);
        throw;
    }
    ports_.timer3.SetEnabled(false);
}

void PlaybackSequencer::Timer4Timer() {
    ports_.timer4.SetEnabled(false);
    // Starts over from the first character even if playback was under way or paused further on.
    Position = 1;
    Running = true;
    ports_.panel.SetPanel1Colour(Colour::Red);
    TextLength = ports_.memo.View().Length();
    ports_.panel.SetEdit5(Tr("PlaybackSequencer", "重读字符:    %1").Arg(TextLength));
    StartPlayback();
}

}  // namespace keylark
