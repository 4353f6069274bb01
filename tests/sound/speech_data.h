// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// A speech data directory of a test's own: empty, so that the speech engine cannot start from
// it, until Fill() links the installed speech data into it.

#include <string>
#include <vector>

namespace keylark::testing {

class SpeechDataDir {
  public:
    SpeechDataDir();
    ~SpeechDataDir();
    SpeechDataDir(const SpeechDataDir&) = delete;
    SpeechDataDir& operator=(const SpeechDataDir&) = delete;

    const std::string& Path() const { return path_; }
    // Links the entries of the installed speech data into the directory, but those named in
    // `except`; an entry that is there already is left.
    void Fill(const std::vector<std::string>& except = {});

  private:
    std::string path_;
};

}  // namespace keylark::testing
