// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// A main window over a recording output: the window keys in real time into an in-memory
// recording device (tests/ui/recording_output.h), with the network options as at start and a
// speech that says nothing unless the test brings its own, or has one made over the window's
// output.

#include <QLineEdit>
#include <QString>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "keying/null_ports.h"
#include "sound/audio_output.h"
#include "sound/time_source.h"
#include "tests/sound/recording_device.h"
#include "tests/ui/recorded_marks.h"
#include "tests/ui/recording_output.h"
#include "ui/keying_session.h"
#include "ui/unit1.h"

namespace keylark::testing {

class RecordedWindow {
  public:
    explicit RecordedWindow(Speech* speech = nullptr)
        : session(*audio, speech ? *speech : silent_), form(session) {}

    // A speech that sounds through the window's output; it is kept until the window has gone.
    using SpeechOverOutput = std::function<std::unique_ptr<Speech>(AudioOutput&)>;
    explicit RecordedWindow(const SpeechOverOutput& makeSpeech)
        : ownSpeech_(makeSpeech(*audio)), session(*audio, *ownSpeech_), form(session) {}

    // Shows the window and waits until it is the active window; false if it does not become so.
    [[nodiscard]] bool ShowActive() {
        form.show();
        form.activateWindow();
        return QTest::qWaitForWindowActive(&form);
    }

    // What the device has received, as marks.
    std::vector<Mark> Marks() const { return FindMarks(device.AllFrames(), audio->StreamRate()); }

    RecordingDevice device{SteadyTime()};
    std::unique_ptr<AudioOutput> audio = RecordingOutput(device);

  private:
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
