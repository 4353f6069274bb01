#include "tests/sound/speech_data.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace keylark::testing {

namespace fs = std::filesystem;

SpeechDataDir::SpeechDataDir() {
    std::string pattern = (fs::temp_directory_path() / "keylark-speech-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name.data();
}

SpeechDataDir::~SpeechDataDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void SpeechDataDir::Fill() {
    const fs::path installed(KEYLARK_ESPEAK_DATA);
    for (const fs::directory_entry& entry : fs::directory_iterator(installed)) {
        fs::create_symlink(entry.path(), fs::path(path_) / entry.path().filename());
    }
}

}  // namespace keylark::testing
