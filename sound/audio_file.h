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

// Mono 16-bit audio at `rate` [Hz] into the file `path`. Every failure throws KeylarkError with
// the file's name and the system's or the encoder's error text.
class AudioFile final : public FrameSink {
  public:
    // Creates the temporary file beside `path`.
    AudioFile(const std::string& path, AudioFileFormat format, std::int32_t rate);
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
