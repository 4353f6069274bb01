// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "sound/render_file.h"

#include "keying/keylark_error.h"

namespace keylark {

RenderResult RenderToFile(const RenderSettings& settings, const std::string& path,
                          const RenderWatch& watch) {
    const std::optional<AudioFileFormat> format = FormatOfPath(path);
    if (!format) throw KeylarkError(UnknownFormatMessage(path));
    CheckRenderSettings(settings);  // before a file is made
    AudioFile file(path, *format, WindowStreamRate());
    RenderOutput output(file, WindowStreamRate());
    const RenderResult result = RenderKeying(settings, output, watch);
    file.Commit();
    return result;
}

}  // namespace keylark
