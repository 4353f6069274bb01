// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "app/render_command.h"

#include <unistd.h>

#include <QFile>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>

#include "keying/field_rules.h"
#include "keying/keylark_error.h"
#include "keying/text8.h"
#include "keying/whole_number.h"
#include "sound/render_file.h"
#include "ui/shown_text.h"

namespace keylark {
namespace {

std::atomic<bool> gInterrupted{false};
std::atomic<int> gSignal{0};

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
    Interrupts(const Interrupts&) = delete;
    Interrupts& operator=(const Interrupts&) = delete;

  private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

// An option's text as its field would hold it.
std::string FieldText(const QString& option, const QString& value, int fieldChars) {
    if (value.size() > fieldChars) {
        throw KeylarkError(Tr("RenderCommand", "--%1 至多 %2 个字符：'%3'")
                               .Arg(option.toStdString())
                               .Arg(fieldChars)
                               .Arg(value.toStdString()));
    }
    return value.toStdString();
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
    void Show(std::int32_t position, std::int32_t length, std::int64_t frames) {
        if (!shown_) return;
        const auto now = std::chrono::steady_clock::now();
        if (drawn_ && now - last_ < std::chrono::milliseconds(200)) return;
        last_ = now;
        drawn_ = true;
        const int percent =
            length > 0 ? static_cast<int>(std::int64_t{position} * 100 / length) : 100;
        const std::int64_t seconds = frames / rate_;
        char done[8];
        char heard[32];
        std::snprintf(done, sizeof done, "%3d", percent);
        std::snprintf(heard, sizeof heard, "%lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
        const UiText line = Tr("RenderCommand", "正在渲染：%1%，音频 %2")
                                .Arg(std::string(done))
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

std::u32string ReadText(const QString& name) {
    QFile file;
    const bool standardInput = name.isEmpty() || name == QStringLiteral("-");
    const bool opened = standardInput ? file.open(stdin, QIODevice::ReadOnly)
                                      : (file.setFileName(name), file.open(QIODevice::ReadOnly));
    if (!opened) {
        throw KeylarkError(Tr("RenderCommand", "无法读取文本文件 \"%1\"：%2")
                               .Arg(name.toStdString())
                               .Arg(file.errorString().toStdString()));
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw KeylarkError(Tr("RenderCommand", "无法读取文本 \"%1\"：%2")
                               .Arg(standardInput ? std::string("-") : name.toStdString())
                               .Arg(file.errorString().toStdString()));
    }
    std::u32string text =
        FromUtf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    // The line break that ends a text file's last line is not part of the text (as a received
    // message's closing line break is not).
    if (!text.empty() && text.back() == U'\n') text.pop_back();
    if (!text.empty() && text.back() == U'\r') text.pop_back();
    return text;
}

}  // namespace

RenderSettings RenderSettingsOf(const RenderRequest& r) {
    RenderSettings s;
    if (r.wpm) {
        s.speed = FieldText(QStringLiteral("wpm"), *r.wpm, kSpeedFieldChars);
        s.spacing = s.speed;  // the speed field's rule: the spacing follows it
    }
    if (r.spacing) s.spacing = FieldText(QStringLiteral("spacing"), *r.spacing, kSpacingFieldChars);
    if (r.freq) {
        s.frequency =
            FrequencyFieldRule(FieldText(QStringLiteral("freq"), *r.freq, kFrequencyFieldChars));
    }
    if (r.rate) {
        s.sampleRate =
            SampleRateFieldRule(FieldText(QStringLiteral("rate"), *r.rate, kSampleRateFieldChars));
    }
    if (r.volume) s.amplitude = StrToInt(r.volume->toStdString());
    s.speaker = r.speaker;
    s.speakBefore = r.speakBefore;
    s.speakAfter = r.speakAfter;
    s.skipUnknown = r.skipUnknown;
    return s;
}

int RunRender(const RenderRequest& request, const QString& program) {
    const std::string out = QFile::encodeName(request.out).toStdString();
    RenderSettings settings;
    try {
        settings = RenderSettingsOf(request);
        if (!FormatOfPath(out)) throw KeylarkError(UnknownFormatMessage(out));
        CheckRenderSettings(settings);
    } catch (const KeylarkError& e) {
        Say(program, e.Text());
        return kUsageExitStatus;
    }

    int status = 0;
    int interrupted = 0;
    try {
        settings.text = ReadText(request.textFile);
        const Interrupts interrupts;
        RenderResult result;
        {
            ProgressLine progress(WindowStreamRate());
            RenderWatch watch;
            watch.cancel = &gInterrupted;
            watch.progress = [&progress](std::int32_t position, std::int32_t length,
                                         std::int64_t frames) {
                progress.Show(position, length, frames);
            };
            result = RenderToFile(settings, out, watch);
        }
        if (result.stop) Say(program, RenderStopMessage(*result.stop));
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
