// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "tests/sound/speech_data.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace keylark::testing {

namespace fs = std::filesystem;

// Makes a fresh, uniquely named temporary directory that the destructor deletes; Fill may run
// repeatedly in between, each call adding only missing links.
SpeechDataDir::SpeechDataDir() {
    std::string pattern = (fs::temp_directory_path() / "keylark-speech-XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name.data();
}

SpeechDataDir::~SpeechDataDir() {
    std::error_code ignored;
    // Removes the links without following them, so the installed data stay; the error code keeps
    // the destructor from throwing.
    fs::remove_all(path_, ignored);
}

void SpeechDataDir::Fill(const std::vector<std::string>& except) {
    const fs::path installed(KEYLARK_ESPEAK_DATA);
    for (const fs::directory_entry& entry : fs::directory_iterator(installed)) {
        const std::string name = entry.path().filename().string();
        const fs::path link = fs::path(path_) / name;
        if (std::find(except.begin(), except.end(), name) != except.end()) continue;
        // Looks at the link itself, so even a dangling one counts as present; create_symlink would
        // throw on an existing name.
        if (fs::exists(fs::symlink_status(link))) continue;
        fs::create_symlink(entry.path(), link);
    }
}

}  // namespace keylark::testing
