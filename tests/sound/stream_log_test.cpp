// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The log of what the streams were given (a measurement beside a recording): each stream's
// frames at their positions, as the device took them, and the events that judge them.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound/audio_output.h"
#include "sound/stream_log.h"
#include "tests/sound/engine_rig.h"
#include "tests/sound/recording_device.h"
#include "tests/sound/virtual_time.h"

namespace keylark {
namespace {

std::vector<std::int16_t> Logged(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    std::vector<std::int16_t> frames(bytes.size() / 2);
    std::memcpy(frames.data(), bytes.data(), frames.size() * 2);
    return frames;
}

std::vector<std::string> Events(const std::filesystem::path& file) {
    std::vector<std::string> events;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        events.push_back(line.substr(0, line.find(' ')));
    return events;
}

TEST(StreamLog, HoldsEveryFrameEachStreamWasGivenAndWhenItsServerWent) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("keylark-stream-log-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    VirtualTime time;
    RecordingDevice device{time};
    device.SetLatency(30'000);
    // Killed a second into the keying, back half a second later: two streams.
    device.KillAt(1'500'000, 2'000'000);
    {
        AudioOutputOptions o;
        o.backends = LoggedBackends({device.Factory()}, dir.string());
        o.time = &time;
        AudioOutput audio(o);
        testing::EngineRig engine(audio, time);
        engine.panel.fields[KeyingPanel::Field::Edit2] = "20";
        engine.panel.fields[KeyingPanel::Field::Edit3] = "20";
        engine.window.edit8 = "8000";
        engine.Play(std::u32string(12, U'e'));
        audio.Release();
    }
    const auto streams = device.Streams();
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(dir / "stream-3.log"));
    for (std::size_t n = 0; n < streams.size(); ++n) {
        SCOPED_TRACE("stream " + std::to_string(n + 1));
        const std::string base = "stream-" + std::to_string(n + 1);
        const std::vector<std::int16_t> logged = Logged(dir / (base + ".s16"));
        const std::vector<std::int16_t>& heard = streams[n].frames;
        // The device keeps what it played (a killed one loses what its latency held); the log
        // has all that was written.
        ASSERT_GE(logged.size(), heard.size());
        EXPECT_TRUE(std::equal(heard.begin(), heard.end(), logged.begin()));
        const std::vector<std::string> events = Events(dir / (base + ".log"));
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(events.front(), "open");
        EXPECT_EQ(events.back(), "close");
        EXPECT_NE(std::find(events.begin(), events.end(), "write"), events.end());
        EXPECT_NE(std::find(events.begin(), events.end(), "played"), events.end());
        // The lost stream says so; the one that played out does not.
        EXPECT_EQ(std::find(events.begin(), events.end(), "failed") != events.end(), n == 0);
    }
    // What the lost stream had written beyond what was heard: at least what its latency held.
    EXPECT_GE(Logged(dir / "stream-1.s16").size(), streams[0].frames.size() + 30 * 48);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace keylark
