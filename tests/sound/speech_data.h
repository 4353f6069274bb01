#pragma once

// A speech data directory of a test's own: empty, so that the speech engine cannot start from
// it, until Fill() links the installed speech data into it.

#include <string>

namespace keylark::testing {

class SpeechDataDir {
  public:
    SpeechDataDir();
    ~SpeechDataDir();
    SpeechDataDir(const SpeechDataDir&) = delete;
    SpeechDataDir& operator=(const SpeechDataDir&) = delete;

    const std::string& Path() const { return path_; }
    // Links every entry of the installed speech data into the directory.
    void Fill();

  private:
    std::string path_;
};

}  // namespace keylark::testing
