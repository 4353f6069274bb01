// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// A main window over a recording output: the window keys into an in-memory recording device
// (tests/ui/recording_output.h), with the network options as at start and a speech that says
// nothing unless the test brings its own, or has one made over the window's output. It keys in
// real time, or on a virtual clock (tests/ui/virtual_window_clock.h) for a test of logic.

#include <QLineEdit>
#include <QString>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "keying/null_ports.h"
#include "sound/audio_output.h"
#include "sound/time_source.h"
#include "tests/sound/recording_device.h"
#include "tests/sound/virtual_time.h"
#include "tests/ui/recorded_marks.h"
#include "tests/ui/recording_output.h"
#include "tests/ui/virtual_window_clock.h"
#include "ui/keying_session.h"
#include "ui/unit1.h"

namespace keylark::testing {

class RecordedWindow {
  public:
    enum class Time {
        Real,     // the sound and the timers in real time
        Virtual,  // both on `Clock()`: time passes while the test waits on it
    };

    explicit RecordedWindow(Speech* speech = nullptr, Time time = Time::Real)
        : virtual_(time),
          device(Source()),
          audio(Output()),
          session(*audio, speech ? *speech : silent_, WaitsOn()),
          form(session) {}

    // A speech that sounds through the window's output; it is kept until the window has gone.
    using SpeechOverOutput = std::function<std::unique_ptr<Speech>(AudioOutput&)>;
    explicit RecordedWindow(const SpeechOverOutput& makeSpeech)
        : virtual_(Time::Real),
          device(Source()),
          audio(Output()),
          ownSpeech_(makeSpeech(*audio)),
          session(*audio, *ownSpeech_),
          form(session) {}

    // Shows the window and waits until it is the active window; false if it does not become so.
    [[nodiscard]] bool ShowActive() {
        form.show();
        form.activateWindow();
        return QTest::qWaitForWindowActive(&form);
    }

    // What the device has received, as marks.
    std::vector<Mark> Marks() const { return FindMarks(device.AllFrames(), audio->StreamRate()); }

    // The virtual clock (Time::Virtual only).
    VirtualWindowClock& Clock() { return virtual_.clock.value(); }

  private:
    struct VirtualClock {
        explicit VirtualClock(Time t) {
            if (t == Time::Virtual) clock.emplace(time);
        }
        VirtualTime time;
        std::optional<VirtualWindowClock> clock;
    };
    // After the window and the session have gone the stream plays out (in virtual time its
    // feeder sleeps on the virtual time, so it must end before the time goes).
    struct PlayOut {
        ~PlayOut() {
            if (!window.virtual_.clock) return;
            AudioOutput& audio = *window.audio;
            VirtualTime& time = window.virtual_.time;
            for (int i = 0; i < 1000 && audio.StreamOpen(); ++i) {
                time.SleepUntilUs(time.NowUs() + 10'000);
            }
            audio.Release();
        }
        RecordedWindow& window;
    };
    TimeSource& Source() {
        return virtual_.clock ? static_cast<TimeSource&>(virtual_.time) : SteadyTime();
    }
    std::unique_ptr<AudioOutput> Output() {
        AudioOutputOptions options = DefaultAudioOptions();
        options.backends = {device.Factory()};
        if (virtual_.clock) options.time = &virtual_.time;
        return std::make_unique<AudioOutput>(options);
    }
    WindowClock& WaitsOn() {
        return virtual_.clock ? static_cast<WindowClock&>(*virtual_.clock) : QtWindowClock();
    }

    VirtualClock virtual_;

  public:
    RecordingDevice device;
    std::unique_ptr<AudioOutput> audio;

  private:
    PlayOut playOut_{*this};
    SilentSpeech silent_;
    std::unique_ptr<Speech> ownSpeech_;

  public:
    // What the windows share (the network window's options: as at start, unless one attaches).
    KeyingSession session;
    TForm1 form;  // goes first, before the sound it keys into
};

// Replaces a field's text by typing, as a user does: focus, select all, type.
inline void Retype(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

}  // namespace keylark::testing
