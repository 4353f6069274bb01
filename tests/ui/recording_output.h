// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// The window tests' sound: an audio output that plays in real time to an in-memory recording
// device, so that what the window keys can be read back from the device.

#include <memory>

#include "sound/audio_output.h"
#include "tests/sound/recording_device.h"

namespace keylark::testing {

inline std::unique_ptr<AudioOutput> RecordingOutput(RecordingDevice& device) {
    AudioOutputOptions options = DefaultAudioOptions();
    options.backends = {device.Factory()};
    return std::make_unique<AudioOutput>(options);
}

}  // namespace keylark::testing
