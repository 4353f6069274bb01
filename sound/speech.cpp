// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "sound/speech.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <cstdint>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "keying/keylark_error.h"
#include "keying/text8.h"

namespace keylark {
namespace {

// The engine, once started; shut down at exit. It says one text at a time: the window's keying
// and a renderer on a thread of its own take turns (TheEngineTurn()). The engine must not be
// started a second time in a process, nor shut down twice: after a second start its shutdown
// never returns.
class Engine {
  public:
    ~Engine() {
        if (loaded_) espeak_ng_Terminate();
    }

    // Starts the engine unless it is running; throws with the engine's error text. The engine's
    // data are loaded once: a start that failed later, at the output or the voice, retries
    // from there.
    void Start(const std::string& dataPath) {
        if (started_) return;
        espeak_ng_STATUS status = ENS_OK;
        if (!loaded_) {
            espeak_ng_InitializePath(dataPath.empty() ? nullptr : dataPath.c_str());
            espeak_ng_ERROR_CONTEXT context = nullptr;
            status = espeak_ng_Initialize(&context);
            espeak_ng_ClearErrorContext(&context);
            loaded_ = status == ENS_OK;
        }
        if (status == ENS_OK) {
            status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr);
        }
        if (status == ENS_OK) status = espeak_ng_SetVoiceByName(ESPEAKNG_DEFAULT_VOICE);
        if (status != ENS_OK) {
            throw KeylarkError(StatusText(status) + ", ProgID: \"" + kSpeechEngineId + "\"");
        }
        // A lone punctuation mark is said by its name, not as silence, which is the engine's
        // default. (This version answers the setting with EINVAL although it takes it; a
        // version that does not take it says the marks as silence, and nothing else changes.)
        espeak_ng_SetParameter(espeakPUNCTUATION, espeakPUNCT_ALL, 0);
        espeak_SetSynthCallback(&Engine::Collect);
        rate_ = espeak_ng_GetSampleRate();
        started_ = true;
    }

    // The samples (16-bit mono at Rate()) for a UTF-8 text.
    std::vector<std::int16_t> Synthesize(const std::string& utf8) {
        std::vector<std::int16_t> samples;
        collecting_ = &samples;
        const espeak_ng_STATUS status = espeak_ng_Synthesize(
            utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
        collecting_ = nullptr;
        if (status != ENS_OK) throw KeylarkError(StatusText(status));
        return samples;
    }

    int Rate() const { return rate_; }

  private:
    static std::string StatusText(espeak_ng_STATUS status) {
        char text[512] = {};
        espeak_ng_GetStatusCodeMessage(status, text, sizeof text);
        return text;
    }

    // The engine hands over its samples block by block while Synthesize runs.
    static int Collect(short* wav, int count, espeak_EVENT*) {
        if (wav != nullptr && count > 0 && collecting_ != nullptr) {
            collecting_->insert(collecting_->end(), wav, wav + count);
        }
        return 0;  // go on
    }

    static inline std::vector<std::int16_t>* collecting_ = nullptr;
    bool loaded_ = false;   // the data are loaded: the engine must be shut down at exit
    bool started_ = false;  // and it is ready to speak
    int rate_ = 0;
};

Engine& TheEngine() {
    static Engine engine;
    return engine;
}

std::mutex& TheEngineTurn() {
    static std::mutex turn;
    return turn;
}

// The text as the engine takes it: UTF-8, up to the first U+0000, with anything that is not a
// character (a lone surrogate, a value past U+10FFFF) as U+FFFD.
std::string EngineText(const std::u32string& text) {
    std::u32string clean;
    for (char32_t c : text) {
        if (c == 0) break;
        clean += (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF ? U'\uFFFD' : c;
    }
    return ToUtf8(clean);
}

}  // namespace

EngineSpeech::EngineSpeech(SoundPlayer& player, std::string dataPath)
    : player_(player), dataPath_(std::move(dataPath)) {}

void EngineSpeech::SpeakText(const std::u32string& text) {
    const std::string utf8 = EngineText(text);
    std::vector<std::int16_t> samples;
    int rate = 0;
    {
        const std::lock_guard<std::mutex> turn(TheEngineTurn());
        Engine& engine = TheEngine();
        // Asked for the lead-in's empty text too: an engine that cannot start fails there.
        engine.Start(dataPath_);
        if (utf8.empty()) return;
        samples = engine.Synthesize(utf8);
        rate = engine.Rate();
    }
    if (samples.empty()) return;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(samples.size() * 2);
    for (std::int16_t s : samples) {
        const auto u = static_cast<std::uint16_t>(s);
        bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    player_.PlayPcm({rate, 16, bytes});
}

}  // namespace keylark
