// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The narrow interfaces through which the playback sequencer reaches the window, its timers, the
// sound and the speech. The program implements them over Qt and the audio output; the tests over
// a virtual clock. Every call is made on the user-interface thread and returns when done.

#include <cstdint>
#include <string>

#include "keying/keying_timings.h"
#include "keying/text8.h"
#include "keying/ui_text.h"

namespace keylark {

enum class Colour { ButtonFace, WindowText, Red, Cream, Black, White, Gray, MoneyGreen };

// The practice text box. Text is Unicode; the keyer reads it through its 8-bit view.
class PracticeTextBox {
  public:
    virtual ~PracticeTextBox() = default;
    virtual std::u32string Text() const = 0;
    // The 8-bit view of the present text, built at most once per change of the text.
    virtual const Text8& View() const = 0;
    // Replaces the text; raises the change handler only when the text differs.
    virtual void SetText(const std::u32string& text) = 0;
    // Empties the box without raising the change handler.
    virtual void Clear() = 0;
    virtual void SetFontColour(Colour colour) = 0;
};

// A one-shot timer with these rules: enabling a disabled timer starts its countdown; enabling an
// enabled one changes nothing; giving an enabled timer a different interval restarts its
// countdown, the same interval changes nothing. An interval of 0 never falls due.
class OneShotTimer {
  public:
    virtual ~OneShotTimer() = default;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool Enabled() const = 0;
    virtual void SetInterval(std::int32_t ms) = 0;
    virtual std::int32_t Interval() const = 0;
};

// The settings the sequencer reads and the displays it writes on the main window.
class KeyingPanel {
  public:
    enum class Field { Edit1, Edit2, Edit3 };  // frequency [Hz], speed [wpm], spacing [wpm]
    enum class Option { CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5 };

    virtual ~KeyingPanel() = default;
    virtual std::string FieldText(Field field) const = 0;  // UTF-8
    virtual bool Checked(Option option) const = 0;
    virtual bool SoundCardSelected() const = 0;  // RadioButton1
    virtual bool SpeakerSelected() const = 0;    // RadioButton2

    virtual void SetPanel1Colour(Colour colour) = 0;
    virtual void SetPanel2Colour(Colour colour) = 0;
    virtual void SetPanel2Caption(const std::u32string& caption) = 0;
    virtual void SetEdit5(const UiText& text) = 0;
    virtual void SetEdit6(const UiText& text) = 0;
    virtual void SetSpeedFieldsEnabled(bool enabled) = 0;  // Edit1, Edit2, Edit3
    virtual void SetRunEnabled(bool enabled) = 0;          // Button1
};

// The network window's state as the text change handler reads it.
class NetworkOptions {
  public:
    virtual ~NetworkOptions() = default;
    virtual bool HideMessageChecked() const = 0;  // the network window's CheckBox2
    virtual bool AutoPlayChecked() const = 0;     // the network window's CheckBox1
    virtual bool ReceiverOn() const = 0;          // BitBtn1 reads "On"
};

// Sound of one element on the selected device, and the gap between elements. The step hands
// over the tone and the timings it keys with (the sequencer's ToneHz and timings).
class ElementOutput {
  public:
    virtual ~ElementOutput() = default;
    virtual void PlayDot(std::int32_t toneHz, const KeyingTimings& timings) = 0;
    virtual void PlayDash(std::int32_t toneHz, const KeyingTimings& timings) = 0;
    virtual void ElementGap(const KeyingTimings& timings) = 0;
};

class Speech {
  public:
    virtual ~Speech() = default;
    // Says the text and returns when it has been said. An empty text says nothing.
    virtual void SpeakText(const std::u32string& text) = 0;
};

// Blocking waits of the user-interface thread.
class Pacer {
  public:
    virtual ~Pacer() = default;
    virtual void Wait(std::int32_t ms) = 0;
};

struct SequencerPorts {
    PracticeTextBox& memo;
    KeyingPanel& panel;
    OneShotTimer& timer1;  // step
    OneShotTimer& timer2;  // display reset
    OneShotTimer& timer3;  // repeat
    OneShotTimer& timer4;  // network auto play
    ElementOutput& output;
    Speech& speech;
    Pacer& pacer;
    const NetworkOptions& network;
};

}  // namespace keylark
