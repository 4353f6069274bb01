// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The program's two windows for a window test, built as the program builds them: the main
// window on a recording device that plays in real time, no speech, and the network window
// (hidden until the test shows it). Message boxes are answered with OK as they open.

#include "keying/null_ports.h"
#include "net/unit2.h"
#include "sound/time_source.h"
#include "tests/sound/recording_device.h"
#include "tests/ui/recording_output.h"
#include "ui/keying_session.h"
#include "ui/message_box.h"
#include "ui/unit1.h"

namespace keylark::testing {

struct TwoWindows {
    TwoWindows() {
        MessageBox::SetOpenHook([](QMessageBox& box) { box.done(QMessageBox::Ok); });
    }
    ~TwoWindows() { MessageBox::SetOpenHook({}); }

    RecordingDevice device{SteadyTime()};
    std::unique_ptr<AudioOutput> audio = RecordingOutput(device);
    SilentSpeech speech;
    KeyingSession session{*audio, speech};
    TForm1 form1{session};
    TForm2 form2{session};
};

}  // namespace keylark::testing
