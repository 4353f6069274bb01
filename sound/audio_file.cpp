// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "sound/audio_file.h"

#include <fcntl.h>
#include <opus/opusenc.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "keying/keylark_error.h"

namespace keylark {

// Encodes mono 16-bit samples into a temporary file and renames it over the target on commit.
// AudioFile owns the descriptor and the temporary name; the encoder it picks by format only
// borrows the descriptor and writes through library callbacks. These callbacks can't throw through
// C code, so they keep the first system error in the encoder, which throws it once the library
// call has returned. Samples may be written until Commit, which ends the encoder before the
// descriptor is synced and closed. Any failure on the way goes through Discard, which undoes
// everything.
class AudioFile::Encoder {
  public:
    virtual ~Encoder() = default;
    virtual void Write(std::span<const std::int16_t> frames) = 0;
    // Writes what the encoder still holds and its closing headers.
    virtual void Close() = 0;
};

namespace {

// std::tolower is undefined for negative values other than EOF, so the bytes of a UTF-8 name go in
// as unsigned char.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string SystemError(int error) {
    return std::strerror(error);
}

// Callers pass the target path, so the message names the file the user asked for and not the
// temporary one. It never returns, so code after a failed check can rely on the check.
[[noreturn]] void Fail(const std::string& path, const std::string& why) {
    throw KeylarkError(Tr("AudioFile", "无法写入音频文件 \"%1\"：%2").Arg(path).Arg(why));
}

// Writes all of `data` to `fd`; the system's error number on failure, 0 when done.
int WriteAll(int fd, const void* data, std::size_t length) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (length > 0) {
        // write() may take only part of the data: of 4096 bytes it may take 1000, and the loop
        // goes on with the other 3096.
        const ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 sets no errno and would keep the loop going forever, so it counts as an
        // I/O error.
        if (n <= 0) return n < 0 ? errno : EIO;
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
    return 0;
}

// libsndfile on the file's descriptor through callbacks of our own, so that a failed write
// (a full disk) is known by the system's error number.
class SndfileEncoder final : public AudioFile::Encoder {
  public:
    SndfileEncoder(int fd, AudioFileFormat format, std::int32_t rate, const std::string& path,
                   const AudioFileOptions& options)
        : fd_(fd), path_(path), holes_(options.silenceAsHoles) {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 1;
        switch (format) {
            case AudioFileFormat::Wav:
                // RIFF sizes are 32 bits: past 4 GiB a WAV header wraps. RF64 holds any size and
                // is turned into a plain WAV header when the file closes smaller.
                info.format = SF_FORMAT_RF64 | SF_FORMAT_PCM_16;
                break;
            case AudioFileFormat::Flac:
                info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
                break;
            // Only Ogg Vorbis gets here: AudioFile gives Opus to the other encoder.
            default:
                info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
                break;
        }
        // The table can be shared by all encoders because each callback finds its object through
        // the user pointer. &Write resolves to the static overload, the one with the callback's
        // signature.
        static SF_VIRTUAL_IO io{&Length, &Seek, &Read, &Write, &Tell};
        file_ = sf_open_virtual(&io, SFM_WRITE, &info, this);
        if (!file_) Fail(path_, Why(nullptr));
        if (format == AudioFileFormat::Wav) {
            if (sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE) != SF_TRUE) {
                Fail(path_, sf_strerror(file_));
            }
        } else if (format == AudioFileFormat::OggVorbis) {
            // A copy, because sf_command takes a pointer to non-const data. Like the RF64 setting
            // above, it has to be made before the first samples are written.
            double quality = kVorbisQuality;
            if (sf_command(file_, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality) !=
                SF_TRUE) {
                Fail(path_, sf_strerror(file_));
            }
        }
    }
    ~SndfileEncoder() override {
        // Still set only when Close() was not reached. sf_close may write through the callbacks,
        // so the descriptor must be open until this has run.
        if (file_) sf_close(file_);
    }
    void Write(std::span<const std::int16_t> frames) override {
        const auto n = static_cast<sf_count_t>(frames.size());
        if (sf_write_short(file_, frames.data(), n) != n) Fail(path_, Why(file_));
    }
    void Close() override {
        SNDFILE* file = file_;
        // Cleared first, so that the destructor does not close the handle again when a check below
        // throws.
        file_ = nullptr;
        const int error = sf_close(file);
        // A hole at the end was only a seek and has not lengthened the file; ftruncate gives it
        // its full length. It comes after sf_close, whose last writes may still move end_.
        if (writeError_ == 0 && holes_ && ::ftruncate(fd_, end_) != 0) writeError_ = errno;
        if (writeError_ != 0) Fail(path_, SystemError(writeError_));
        if (error != SF_ERR_NO_ERROR) Fail(path_, sf_error_number(error));
    }

  private:
    std::string Why(SNDFILE* file) const {
        // The system's error says more than libsndfile's, which knows only that a callback fell
        // short. A null file asks for the error of the failed open.
        return writeError_ != 0 ? SystemError(writeError_) : sf_strerror(file);
    }
    static SndfileEncoder* Self(void* user) { return static_cast<SndfileEncoder*>(user); }
    static sf_count_t Length(void* user) {
        const off_t here = ::lseek(Self(user)->fd_, 0, SEEK_CUR);
        const off_t end = ::lseek(Self(user)->fd_, 0, SEEK_END);
        ::lseek(Self(user)->fd_, here, SEEK_SET);
        // With 4096 bytes written and 4096 zero bytes skipped after them, the descriptor reports
        // 4096 but end_ is 8192, the length libsndfile must see.
        return std::max<sf_count_t>(end, Self(user)->end_);
    }
    static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
        return ::lseek(Self(user)->fd_, static_cast<off_t>(offset), whence);
    }
    static sf_count_t Read(void* data, sf_count_t count, void* user) {
        const ssize_t n = ::read(Self(user)->fd_, data, static_cast<std::size_t>(count));
        return n < 0 ? 0 : n;
    }
    static sf_count_t Write(const void* data, sf_count_t count, void* user) {
        SndfileEncoder* self = Self(user);
        const off_t at = ::lseek(self->fd_, 0, SEEK_CUR);
        int error = 0;
        // Only zeros at or past the end may be skipped: with end_ at 44, 4096 zeros at 44 move the
        // position to 4140 unwritten. Zeros before the end must be written, or the old bytes there
        // would remain.
        if (self->holes_ && at >= self->end_ && AllZero(data, count)) {
            if (::lseek(self->fd_, static_cast<off_t>(count), SEEK_CUR) < 0) error = errno;
        } else {
            error = WriteAll(self->fd_, data, static_cast<std::size_t>(count));
        }
        if (error == 0) {
            // The maximum, since a header rewritten at the start must not pull the end back.
            self->end_ = std::max<sf_count_t>(self->end_, at + count);
            return count;
        }
        // The first error is kept as the cause; returning 0 tells libsndfile that the write
        // failed.
        if (self->writeError_ == 0) self->writeError_ = error;
        return 0;
    }
    static bool AllZero(const void* data, sf_count_t count) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        return std::all_of(bytes, bytes + count, [](unsigned char b) { return b == 0; });
    }
    static sf_count_t Tell(void* user) { return ::lseek(Self(user)->fd_, 0, SEEK_CUR); }

    int fd_;
    std::string path_;
    bool holes_;
    sf_count_t end_ = 0;  // the file's length, holes at its end included [bytes]
    SNDFILE* file_ = nullptr;
    int writeError_ = 0;
};

class OpusFileEncoder final : public AudioFile::Encoder {
  public:
    OpusFileEncoder(int fd, std::int32_t rate, const std::string& path) : fd_(fd), path_(path) {
        OggOpusComments* comments = ope_comments_create();
        if (!comments) Fail(path_, ope_strerror(OPE_ALLOC_FAIL));
        OpusEncCallbacks callbacks{&OpusFileEncoder::WritePage, &OpusFileEncoder::CloseStream};
        int error = OPE_OK;
        encoder_ = ope_encoder_create_callbacks(&callbacks, this, comments, rate, 1, 0, &error);
        // The encoder keeps its own copy of the comments. Freeing them before the check covers a
        // failed creation too.
        ope_comments_destroy(comments);
        if (!encoder_) Fail(path_, ope_strerror(error));
        Check(ope_encoder_ctl(encoder_, OPUS_SET_BITRATE(kOpusBitrate)));
        Check(ope_encoder_ctl(encoder_, OPUS_SET_SIGNAL(OPUS_SIGNAL_MUSIC)));
        Check(ope_encoder_ctl(encoder_, OPUS_SET_COMPLEXITY(kOpusComplexity)));
    }
    ~OpusFileEncoder() override {
        if (encoder_) ope_encoder_destroy(encoder_);
    }
    void Write(std::span<const std::int16_t> frames) override {
        Check(ope_encoder_write(encoder_, frames.data(), static_cast<int>(frames.size())));
    }
    // Draining sends the last pages through WritePage before Check runs, so an error in them is
    // still seen.
    void Close() override { Check(ope_encoder_drain(encoder_)); }

  private:
    void Check(int result) const {
        if (writeError_ != 0) Fail(path_, SystemError(writeError_));
        if (result != OPE_OK) Fail(path_, ope_strerror(result));
    }
    static int WritePage(void* user, const unsigned char* data, opus_int32 length) {
        auto* self = static_cast<OpusFileEncoder*>(user);
        const int error = WriteAll(self->fd_, data, static_cast<std::size_t>(length));
        if (error != 0 && self->writeError_ == 0) self->writeError_ = error;
        return error == 0 ? 0 : 1;
    }
    static int CloseStream(void*) { return 0; }  // the file is closed by its owner

    int fd_;
    std::string path_;
    OggOpusEnc* encoder_ = nullptr;
    int writeError_ = 0;
};

// A name beside `path` that no file has yet, created empty: ".<name>.<random>.part".
int CreateTemporary(const std::string& path, std::string& temporary) {
    // For "/tmp/a.wav" the temporary is like "/tmp/.a.wav.1234.part". Staying in the same
    // directory keeps the later rename within one file system.
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = dir + "." + name + "." + std::to_string(random() % 1000000) + ".part";
        // O_EXCL makes the test for an existing name and the creation one step, so no other file
        // is ever opened or emptied.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a taken name is worth another try; any other error goes to the caller through
        // errno.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

std::optional<AudioFileFormat> FormatOfPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a directory: "/a.b/take" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return std::nullopt;
    }
    const std::string extension = Lower(path.substr(dot + 1));
    // A new format must be added to this list as well as to ExtensionOf.
    for (AudioFileFormat f : {AudioFileFormat::Wav, AudioFileFormat::Flac,
                              AudioFileFormat::OggVorbis, AudioFileFormat::Opus}) {
        if (extension == ExtensionOf(f)) return f;
    }
    return std::nullopt;
}

const char* ExtensionOf(AudioFileFormat format) {
    switch (format) {
        case AudioFileFormat::Wav:
            return "wav";
        case AudioFileFormat::Flac:
            return "flac";
        case AudioFileFormat::OggVorbis:
            return "ogg";
        case AudioFileFormat::Opus:
            return "opus";
    }
    return "";
}

UiText UnknownFormatMessage(const std::string& path) {
    return Tr("AudioFile", "\"%1\"：音频文件名须以 .wav、.flac、.ogg 或 .opus 结尾").Arg(path);
}

std::int32_t DefaultFileRate(AudioFileFormat format) {
    return format == AudioFileFormat::Opus ? 48000 : 11025;
}

AudioFile::AudioFile(const std::string& path, AudioFileFormat format, std::int32_t rate,
                     const AudioFileOptions& options)
    : path_(path) {
    fd_ = CreateTemporary(path, temporary_);
    // Thrown before the try block, so Discard does not unlink temporary_, which may name a file
    // that is not ours.
    if (fd_ < 0) Fail(path_, SystemError(errno));
    try {
        if (format == AudioFileFormat::Opus) {
            encoder_ = std::make_unique<OpusFileEncoder>(fd_, rate, path_);
        } else {
            encoder_ = std::make_unique<SndfileEncoder>(fd_, format, rate, path_, options);
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the cleanup is
        // done here.
        Discard();
        throw;
    }
}

AudioFile::~AudioFile() {
    Discard();
}

void AudioFile::Discard() {
    // The encoder goes first, as its destructor may still write to the descriptor. Resetting each
    // member makes a second call harmless, as when the destructor follows a failed Commit().
    encoder_.reset();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

void AudioFile::Write(std::span<const std::int16_t> frames) {
    if (frames.empty()) return;
    // Needs the encoder, which is gone after Commit() or a failed one.
    encoder_->Write(frames);
}

void AudioFile::Commit() {
    try {
        encoder_->Close();
        // Synced before the rename, so that the target's name is not given to data still waiting
        // to reach the disk.
        if (::fsync(fd_) != 0) Fail(path_, SystemError(errno));
        const int fd = fd_;
        // Cleared before close(), so that Discard does not close the same number again if close()
        // reports an error.
        fd_ = -1;
        if (::close(fd) != 0) Fail(path_, SystemError(errno));
        if (::rename(temporary_.c_str(), path_.c_str()) != 0) Fail(path_, SystemError(errno));
        // From here the file is in place; with no temporary name left, Discard has nothing to
        // unlink.
        temporary_.clear();
        encoder_.reset();
    } catch (...) {
        Discard();
        throw;
    }
}

}  // namespace keylark
