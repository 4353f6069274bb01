// Character speech when the speech engine cannot start. A program of its own: the engine is one
// per process, and once started it stays.

#include <gtest/gtest.h>

#include "keying/keylark_error.h"
#include "sound/speech.h"
#include "tests/sound/sound_fakes.h"
#include "tests/sound/speech_data.h"

namespace keylark {
namespace {

TEST(EngineSpeechFailure, NoSpeechDataGivesTheEnginesErrorUntilThereIsData) {
    testing::SpeechDataDir data;
    testing::CapturingPlayer player;
    EngineSpeech speech(player, data.Path());

    // The lead-in has nothing to say and does not need the engine.
    EXPECT_NO_THROW(speech.SpeakText(U""));
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        try {
            speech.SpeakText(U"e");
            ADD_FAILURE() << "spoke without speech data";
        } catch (const KeylarkError& e) {
            EXPECT_STREQ(e.what(), "No such file or directory, ProgID: \"espeak-ng\"");
        }
    }
    EXPECT_TRUE(player.blocks.empty());

    // An engine that failed to start is not kept: with data in place the next text is said.
    data.Fill();
    speech.SpeakText(U"e");
    ASSERT_EQ(player.blocks.size(), 1u);
    EXPECT_GT(player.blocks[0].bytes.size(), 4000u);
}

}  // namespace
}  // namespace keylark
