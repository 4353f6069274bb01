// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// Rendered audio into a file: WAV, FLAC and Ogg Vorbis through libsndfile, Opus through
// libopusenc, chosen by the file name's extension. The file is written under a temporary name
// beside it and put in place only when it is complete, so that a failed or cancelled render
// leaves nothing behind, and an existing file of that name stays as it was.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "keying/ui_text.h"
#include "sound/render_output.h"

namespace keylark {

enum class AudioFileFormat { Wav, Flac, OggVorbis, Opus };

// The format a file name's extension asks for (".wav", ".flac", ".ogg", ".opus", in any case);
// nothing for another.
std::optional<AudioFileFormat> FormatOfPath(const std::string& path);

// The extension of a format, without the dot.
const char* ExtensionOf(AudioFileFormat format);

// The message for a name whose extension asks for no format we write.
UiText UnknownFormatMessage(const std::string& path);

// The file rate [Hz] that suits a format when none is asked for: 11 025 Hz for WAV, FLAC and
// Vorbis (a standard rate every player takes, more than twice the highest tone of 5000 Hz, and a
// quarter of the data of 44.1 kHz), 48 kHz for Opus (the rate it codes at: any other is
// resampled to it inside the encoder, which only costs time).
std::int32_t DefaultFileRate(AudioFileFormat format);

// The file rates we write [Hz].
inline constexpr std::int32_t kLowestFileRate = 8000;
inline constexpr std::int32_t kHighestFileRate = 192000;

// How lossy formats are coded. A keyed tone is one sine at a time, which a codec needs few bits
// for: Vorbis at libsndfile's lowest quality, 0.0 of 0..1 (about 9 kbit/s at 11 025 Hz), Opus at
// 24 kbit/s as music (its transform mode, which holds a pure tone best). Below about 20 kbit/s
// Opus smears the edges of the elements at 20 wpm until a Morse decoder misreads them (at
// 16 kbit/s a K is read as an M); at 24 kbit/s the decoder reads every tone of 500 to 1500 Hz.
inline constexpr double kVorbisQuality = 0.0;
inline constexpr std::int32_t kOpusBitrate = 24000;  // [bit/s]
// The encoder's least effort: for a pure tone the file is as large and reads as well as at its
// most (10), at 0.38 of the time.
inline constexpr int kOpusComplexity = 0;

// How an AudioFile writes: for tests that write files far longer than a disk should hold.
struct AudioFileOptions {
    // Writes that hold only zero bytes and extend the file are left as holes (a sparse file).
    bool silenceAsHoles = false;
};

// Mono 16-bit audio at `rate` [Hz] into the file `path`. Every failure throws KeylarkError with
// the file's name and the system's or the encoder's error text. A WAV file is written as RF64
// and made a plain RIFF/WAVE file when it closes below 4 GiB, so that an hour at any rate and a
// day at 48 kHz are both read right.
class AudioFile final : public FrameSink {
  public:
    // Creates the temporary file beside `path`.
    AudioFile(const std::string& path, AudioFileFormat format, std::int32_t rate,
              const AudioFileOptions& options = {});
    // Removes the temporary file unless Commit() has put it in place.
    ~AudioFile() override;
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    void Write(std::span<const std::int16_t> frames) override;
    // Ends the encoding, makes the data durable and renames the file to `path`.
    void Commit();

    class Encoder;

  private:
    void Discard();

    std::string path_;
    std::string temporary_;
    int fd_ = -1;
    std::unique_ptr<Encoder> encoder_;
};

}  // namespace keylark
