// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "app/render_command.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>

#include "keying/field_rules.h"
#include "keying/keying_timings.h"
#include "keying/keylark_error.h"
#include "keying/text8.h"
#include "keying/whole_number.h"
#include "sound/render_file.h"
#include "sound/tone_synthesis.h"
#include "ui/shown_text.h"

namespace keylark {
namespace {

std::atomic<bool> gInterrupted{false};
std::atomic<int> gSignal{0};

// Only stores to atomics, as little else is allowed in a signal handler. The number goes first, so
// whoever sees the flag set also finds the signal.
extern "C" void OnInterrupt(int signal) {
    gSignal.store(signal);
    gInterrupted.store(true);
}

// SIGINT and SIGTERM cancel the render while it lives; the program's own handling before and
// after.
class Interrupts {
  public:
    Interrupts() {
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &oldInt_);
        sigaction(SIGTERM, &action, &oldTerm_);
    }
    ~Interrupts() {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
    }
    // A copy would restore the old handlers a second time, perhaps while the original still needs
    // its own.
    Interrupts(const Interrupts&) = delete;
    Interrupts& operator=(const Interrupts&) = delete;

  private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

// An option's text as its field would hold it.
std::string FieldText(const QString& value, int fieldChars) {
    if (value.size() > fieldChars) {
        throw KeylarkError(
            Tr("RenderCommand", "至多 %1 个字符：'%2'").Arg(fieldChars).Arg(value.toStdString()));
    }
    return value.toStdString();
}

// Runs `read`; a KeylarkError it throws is thrown again with the option's name before it.
template <typename F>
void AsOption(const char* option, F&& read) {
    try {
        read();
    } catch (const KeylarkError& e) {
        throw KeylarkError(Tr("RenderCommand", "--%1：%2").Arg(std::string(option)).Arg(e.Text()));
    }
}

void Say(const QString& program, const UiText& message) {
    std::fprintf(stderr, "%s: %s\n", program.toLocal8Bit().constData(),
                 Shown(message).toLocal8Bit().constData());
}

// The progress line on a terminal: how much of the text and of the audio is done.
class ProgressLine {
  public:
    explicit ProgressLine(std::int32_t rate) : rate_(rate), shown_(isatty(STDERR_FILENO) == 1) {}
    ~ProgressLine() {
        if (drawn_) std::fputs("\n", stderr);
    }
    void Show(std::int64_t position, std::int64_t length, std::int64_t frames) {
        if (!shown_) return;
        const auto now = std::chrono::steady_clock::now();
        if (drawn_ && now - last_ < std::chrono::milliseconds(200)) return;
        last_ = now;
        drawn_ = true;
        const std::int64_t seconds = frames / rate_;
        char heard[32];
        std::snprintf(heard, sizeof heard, "%lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
        // A text that streams in has no length to count against: the characters keyed instead.
        const UiText line = length > 0 ? Tr("RenderCommand", "正在渲染：%1%，音频 %2")
                                             .Arg(std::to_string(position * 100 / length))
                                             .Arg(std::string(heard))
                                       : Tr("RenderCommand", "正在渲染：%1 个字符，音频 %2")
                                             .Arg(position)
                                             .Arg(std::string(heard));
        std::fprintf(stderr, "\r%s", Shown(line).toLocal8Bit().constData());
        std::fflush(stderr);
    }

  private:
    std::int32_t rate_;
    bool shown_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_;
};

// The practice text from a UTF-8 file or the standard input, read a piece at a time. A piece
// never ends inside a UTF-8 sequence (its bytes wait for the rest), and the line break that
// ends a text file's last line is not part of the text (as a received message's closing line
// break is not), so line breaks at a piece's end wait until more text follows.
class StreamedText final : public RenderText {
  public:
    explicit StreamedText(const QString& name)
        : name_(name), standardInput_(name.isEmpty() || name == QStringLiteral("-")) {
        const bool opened = standardInput_
                                ? file_.open(stdin, QIODevice::ReadOnly)
                                : (file_.setFileName(name), file_.open(QIODevice::ReadOnly));
        if (!opened) {
            throw KeylarkError(Tr("RenderCommand", "无法读取文本文件 \"%1\"：%2")
                                   .Arg(name.toStdString())
                                   .Arg(file_.errorString().toStdString()));
        }
    }

    std::u32string Read() override {
        constexpr qint64 kPieceBytes = 1 << 16;
        while (!ended_) {
            QByteArray bytes = file_.read(kPieceBytes);
            if (file_.error() != QFileDevice::NoError) {
                throw KeylarkError(Tr("RenderCommand", "无法读取文本 \"%1\"：%2")
                                       .Arg(standardInput_ ? std::string("-") : name_.toStdString())
                                       .Arg(file_.errorString().toStdString()));
            }
            ended_ = bytes.isEmpty();
            pending_.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            const std::size_t complete = ended_ ? pending_.size() : CompleteUtf8(pending_);
            std::u32string piece =
                breaks_ + FromUtf8(std::string_view(pending_).substr(0, complete));
            pending_.erase(0, complete);
            breaks_.clear();
            if (ended_) {
                if (!piece.empty() && piece.back() == U'\n') piece.pop_back();
                if (!piece.empty() && piece.back() == U'\r') piece.pop_back();
            } else {
                // The closing line break waits: CR LF, LF or CR at the piece's end.
                std::size_t keep = piece.size();
                while (keep > 0 && piece.size() - keep < 2 &&
                       (piece[keep - 1] == U'\n' || piece[keep - 1] == U'\r')) {
                    --keep;
                }
                breaks_ = piece.substr(keep);
                piece.resize(keep);
            }
            if (!piece.empty()) return piece;
        }
        return {};
    }

  private:
    // The length of the longest start of `bytes` that ends between two UTF-8 sequences.
    static std::size_t CompleteUtf8(const std::string& bytes) {
        const std::size_t n = bytes.size();
        for (std::size_t back = 1; back <= 4 && back <= n; ++back) {
            const auto b = static_cast<unsigned char>(bytes[n - back]);
            if ((b & 0xC0) == 0x80) continue;  // a continuation byte
            const std::size_t length = b < 0x80             ? 1
                                       : (b & 0xE0) == 0xC0 ? 2
                                       : (b & 0xF0) == 0xE0 ? 3
                                       : (b & 0xF8) == 0xF0 ? 4
                                                            : 1;
            return length > back ? n - back : n;
        }
        return n;
    }

    QString name_;
    bool standardInput_;
    QFile file_;
    bool ended_ = false;
    std::string pending_;    // bytes of a UTF-8 sequence not yet complete
    std::u32string breaks_;  // line breaks that end what has been read
};

}  // namespace

RenderSettings RenderSettingsOf(const RenderRequest& r, AudioFileFormat format) {
    RenderSettings s;
    s.speaker = r.speaker;
    s.speakBefore = r.speakBefore;
    s.speakAfter = r.speakAfter;
    s.skipUnknown = r.skipUnknown;
    // The timings the speed and spacing make (KeylarkError as the window's start fails).
    auto checkTimings = [&s] {
        KeyingTimings timings;
        ComputeKeyingTimings(!s.speaker, s.speaker, StrToInt(s.speed), StrToInt(s.spacing),
                             timings);
    };
    if (r.wpm) {
        AsOption("wpm", [&] {
            s.speed = FieldText(*r.wpm, kSpeedFieldChars);
            s.spacing = s.speed;  // the speed field's rule: the spacing follows it
            checkTimings();
        });
    }
    if (r.spacing) {
        AsOption("spacing", [&] {
            s.spacing = FieldText(*r.spacing, kSpacingFieldChars);
            checkTimings();
        });
    }
    std::int32_t frequency = StrToInt(s.frequency);
    if (r.freq) {
        AsOption("freq", [&] {
            s.frequency = FieldText(*r.freq, kFrequencyFieldChars);
            frequency = StrToInt(s.frequency);
            if (frequency <= 0 || frequency > kHighestFrequencyHz) {
                throw KeylarkError(Tr("RenderCommand", "声音频率须在 1 到 %1 Hz 之间：%2")
                                       .Arg(kHighestFrequencyHz)
                                       .Arg(frequency));
            }
        });
    }
    std::int32_t rate = StrToInt(s.sampleRate);
    if (r.rate) {
        AsOption("rate", [&] {
            s.sampleRate = FieldText(*r.rate, kSampleRateFieldChars);
            rate = StrToInt(s.sampleRate);
            if (rate < kLowestSampleRateHz) {
                throw KeylarkError(Tr("RenderCommand", "采样频率至少为 %1 Hz：%2")
                                       .Arg(kLowestSampleRateHz)
                                       .Arg(rate));
            }
        });
    }
    if (r.volume) {
        AsOption("volume", [&] {
            s.amplitude = StrToInt(r.volume->toStdString());
            if (s.amplitude < 0 || s.amplitude > 127) {
                throw KeylarkError(Tr("RenderKeyer", "音量须在 0 到 127 之间"));
            }
        });
    }
    if (r.fileRate) {
        AsOption("file-rate", [&] {
            s.fileRate = StrToInt(r.fileRate->toStdString());
            if (s.fileRate < kLowestFileRate || s.fileRate > kHighestFileRate) {
                throw KeylarkError(Tr("RenderCommand", "文件采样率须在 %1 到 %2 Hz 之间：%3")
                                       .Arg(kLowestFileRate)
                                       .Arg(kHighestFileRate)
                                       .Arg(s.fileRate));
            }
        });
    }
    // The tone against both rates, with the options that set them (given or not).
    const auto given = [](const std::optional<QString>& o, const char* option, std::int32_t v) {
        return (o ? Tr("RenderCommand", "--%1 %2 Hz") : Tr("RenderCommand", "--%1（默认）%2 Hz"))
            .Arg(std::string(option))
            .Arg(v);
    };
    if (!s.speaker && !ToneFitsSampleRate(frequency, rate)) {
        throw KeylarkError(
            Tr("RenderCommand", "%1 须低于 %2 的一半（至多 %3 Hz），否则音调的采样会混叠成别的音高")
                .Arg(given(r.freq, "freq", frequency))
                .Arg(given(r.rate, "rate", rate))
                .Arg((rate - 1) / 2));
    }
    const std::int32_t fileRate = FileRateOf(s, format);
    if (!ToneFitsFileRate(frequency, fileRate)) {
        throw KeylarkError(Tr("RenderCommand", "%1 须低于 %2 的一半（至多 %3 Hz）")
                               .Arg(given(r.freq, "freq", frequency))
                               .Arg(given(r.fileRate, "file-rate", fileRate))
                               .Arg((fileRate - 1) / 2));
    }
    return s;
}

int RunRender(const RenderRequest& request, const QString& program) {
    const std::string out = QFile::encodeName(request.out).toStdString();
    RenderSettings settings;
    try {
        const std::optional<AudioFileFormat> format = FormatOfPath(out);
        if (!format) throw KeylarkError(UnknownFormatMessage(out));
        settings = RenderSettingsOf(request, *format);
        CheckRenderSettings(settings);
        CheckFileSettings(settings, *format);
    } catch (const KeylarkError& e) {
        Say(program, e.Text());
        return kUsageExitStatus;
    }

    int status = 0;
    int interrupted = 0;
    try {
        StreamedText text(request.textFile);
        const Interrupts interrupts;
        RenderResult result;
        {
            ProgressLine progress(FileRateOf(settings, *FormatOfPath(out)));
            RenderWatch watch;
            watch.cancel = &gInterrupted;
            watch.progress = [&progress](std::int64_t position, std::int64_t length,
                                         std::int64_t frames) {
                progress.Show(position, length, frames);
            };
            result = RenderToFile(settings, text, out, watch);
        }
        if (result.stop) {
            Say(program, RenderStopMessage(*result.stop));
            status = kRenderStoppedStatus;
        }
    } catch (const RenderCancelled&) {
        Say(program, Tr("RenderCommand", "已取消，未写入 \"%1\"").Arg(out));
        interrupted = gSignal.load();
    } catch (const KeylarkError& e) {
        Say(program, e.Text());
        status = kRenderFailedStatus;
    }
    if (interrupted != 0) {
        // Ended by the signal, as the shell expects of an interrupted program.
        std::raise(interrupted);
        return 128 + interrupted;
    }
    return status;
}

}  // namespace keylark
