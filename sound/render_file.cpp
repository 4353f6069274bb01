// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "sound/render_file.h"

#include "keying/keylark_error.h"
#include "keying/whole_number.h"

namespace keylark {

std::int32_t FileRateOf(const RenderSettings& settings, AudioFileFormat format) {
    return settings.fileRate > 0 ? settings.fileRate : DefaultFileRate(format);
}

void CheckFileSettings(const RenderSettings& settings, AudioFileFormat format) {
    const std::int32_t rate = FileRateOf(settings, format);
    // A rate of 0 takes the format's default and skips the range check.
    if (settings.fileRate != 0 && (rate < kLowestFileRate || rate > kHighestFileRate)) {
        throw KeylarkError(Tr("RenderFile", "文件采样率须在 %1 到 %2 Hz 之间：%3")
                               .Arg(kLowestFileRate)
                               .Arg(kHighestFileRate)
                               .Arg(settings.fileRate));
    }
    const std::int32_t frequency = StrToInt(settings.frequency);
    // At a file rate of 8000 Hz, 3999 Hz passes and 4000 Hz is refused.
    if (!ToneFitsFileRate(frequency, rate)) {
        throw KeylarkError(Tr("RenderFile", "声音频率 %1 Hz 须低于文件采样率 %2 Hz 的一半")
                               .Arg(frequency)
                               .Arg(rate));
    }
}

// Keys `text` and ignores settings.text; only the other settings count here.
RenderResult RenderToFile(const RenderSettings& settings, RenderText& text, const std::string& path,
                          const RenderWatch& watch) {
    const std::optional<AudioFileFormat> format = FormatOfPath(path);
    if (!format) throw KeylarkError(UnknownFormatMessage(path));
    CheckRenderSettings(settings);  // before a file is made
    CheckFileSettings(settings, *format);
    const std::int32_t rate = FileRateOf(settings, *format);
    AudioFile file(path, *format, rate);
    RenderOutput output(file, rate);
    const RenderResult result = RenderKeying(settings, text, output, watch);
    // Reached only when the keying returns: a failure or cancel throws past it, and the file is
    // not committed. A stop at a character outside the code table returns normally with
    // result.stop set, so the audio up to there, with its closing silence, is kept.
    file.Commit();
    return result;
}

RenderResult RenderToFile(const RenderSettings& settings, const std::string& path,
                          const RenderWatch& watch) {
    // Only a view of settings.text, which has to stay unchanged until the render returns.
    HeldText text(settings.text);
    return RenderToFile(settings, text, path, watch);
}

}  // namespace keylark
