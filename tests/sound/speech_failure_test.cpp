// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// Character speech when the speech engine cannot start. A program of its own: the engine is one
// per process, and once started it stays.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keying/keylark_error.h"
#include "sound/speech.h"
#include "tests/sound/sound_fakes.h"
#include "tests/sound/speech_data.h"

namespace keylark {
namespace {

TEST(EngineSpeechFailure, MissingSpeechDataGivesTheEnginesErrorUntilTheDataAreThere) {
    testing::SpeechDataDir data;
    testing::CapturingPlayer player;
    EngineSpeech speech(player, data.Path());

    struct Case {
        const char* name;
        std::vector<std::string> missing;  // entries of the data left out
        const char* message;
    };
    const Case cases[] = {
        {"no data at all", {"*"}, "No such file or directory, ProgID: \"espeak-ng\""},
        // The engine's data load, its voices are missing; the data are not loaded a second
        // time later on (the engine would hang at exit).
        {"no voices",
         {"lang", "voices"},
         "The specified espeak-ng voice does not exist, ProgID: \"espeak-ng\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.missing != std::vector<std::string>{"*"}) data.Fill(c.missing);
        // Each text tries to start the engine again, and fails again: the lead-in's empty text,
        // which has nothing to say, as a character.
        for (const std::u32string text : {U"", U"e", U"", U"e"}) {
            SCOPED_TRACE(text.size());
            try {
                speech.SpeakText(text);
                ADD_FAILURE() << "asked without the data";
            } catch (const KeylarkError& e) {
                EXPECT_STREQ(e.what(), c.message);
            }
        }
    }
    EXPECT_TRUE(player.blocks.empty());

    // With all the data in place the next text is said.
    data.Fill();
    speech.SpeakText(U"e");
    ASSERT_EQ(player.blocks.size(), 1u);
    EXPECT_GT(player.blocks[0].bytes.size(), 4000u);
}

}  // namespace
}  // namespace keylark
