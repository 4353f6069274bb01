// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// How long the window leaves its event loop without an answer while one line without a break
// (a) arrives over loopback TCP, cut at the receiver's 8 MiB bound, and (b) is pasted, 10 MB of
// letters without a blank. A timer of the window's thread ticks every 5 ms; the longest gap
// between two ticks, from the start until the text box has settled its wrap, is the window's
// longest time without an answer. Three runs each; prints every gap figure and exits 1 when the
// longest is over 100 ms.
//
//   keylark_longline_bench [line|paste]...

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "keying/null_ports.h"
#include "net/unit2.h"
#include "sound/audio_output.h"
#include "sound/time_source.h"
#include "tests/sound/recording_device.h"
#include "ui/message_box.h"
#include "ui/unit1.h"

using namespace keylark;

namespace {

constexpr double kBoundMs = 100;

void Send(std::uint16_t port, const std::string& bytes) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        shutdown(fd, SHUT_WR);
    }
    close(fd);
}

// Letters without a blank or a line break.
std::string Unbroken(std::size_t bytes) {
    std::string text(bytes, 'a');
    for (std::size_t k = 0; k < bytes; ++k) text[k] = static_cast<char>('a' + k % 26);
    return text;
}

// The gaps between the ticks of a 5 ms timer while `done` is false, and 200 ms after [ms].
template <typename Done>
std::vector<double> Gaps(const Done& done) {
    std::vector<double> gaps;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        gaps.push_back(static_cast<double>(now - last) / 1e6);
        last = now;
    });
    tick.start(5);
    qint64 settledAt = -1;
    while (clock.elapsed() < 120000) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        if (settledAt < 0 && done()) settledAt = clock.elapsed();
        if (settledAt >= 0 && clock.elapsed() - settledAt > 200) break;
    }
    return gaps;
}

void Print(const char* name, int run, std::vector<double> gaps, double took, double* longest) {
    std::sort(gaps.begin(), gaps.end());
    const double top = gaps.empty() ? 0 : gaps.back();
    const double p99 = gaps.empty() ? 0 : gaps[gaps.size() * 99 / 100];
    std::printf(
        "%s run %d: settled after %7.1f ms; %5zu ticks, gap median %5.1f ms, 99th %6.1f ms, "
        "longest %6.1f ms\n",
        name, run, took, gaps.size(), gaps.empty() ? 0 : gaps[gaps.size() / 2], p99, top);
    *longest = std::max(*longest, top);
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The box that says the line was cut is answered at once.
    int boxes = 0;
    MessageBox::SetOpenHook([&](QMessageBox& box) {
        ++boxes;
        box.done(QMessageBox::Ok);
    });
    RecordingDevice device(SteadyTime());
    AudioOutputOptions options = DefaultAudioOptions();
    options.backends = {device.Factory()};
    AudioOutput audio(options);
    SilentSpeech speech;
    KeyingSession session(audio, speech);
    TForm1 form1(session);
    TForm2 form2(session);
    form1.show();
    form2.Edit3->setText(QStringLiteral("0"));
    form2.BitBtn1->click();
    form2.CheckBox1->setChecked(false);  // no keying meanwhile
    const std::uint16_t port = form2.TcpServer1().ListeningPort();
    if (port == 0) {
        std::fprintf(stderr, "FAIL: the receiver did not listen\n");
        return 1;
    }
    std::vector<std::string> kinds;
    for (int k = 1; k < argc; ++k) kinds.emplace_back(argv[k]);
    if (kinds.empty()) kinds = {"line", "paste"};

    PracticeMemo& memo = *form1.Memo1;
    double longest = 0;
    for (const std::string& kind : kinds) {
        for (int run = 1; run <= 3; ++run) {
            memo.SetText(U"x");
            QApplication::processEvents();
            QElapsedTimer timer;
            timer.start();
            double took = 0;
            std::vector<double> gaps;
            if (kind == "line") {
                // More than the bound, so that the receiver cuts it there.
                const std::string message = Unbroken((std::size_t{8} << 20) + (64 << 10));
                std::thread peer([&] { Send(port, message); });
                const auto expected = static_cast<std::int32_t>(std::size_t{8} << 20);
                gaps = Gaps([&] {
                    const bool done = boxes == run && memo.Wrap().Settled() &&
                                      memo.View().Length() >= expected - 1024;
                    if (done && took == 0) took = static_cast<double>(timer.nsecsElapsed()) / 1e6;
                    return done;
                });
                peer.join();
            } else {
                const std::string text = Unbroken(10000000);
                QGuiApplication::clipboard()->setText(QString::fromLatin1(text));
                memo.setFocus();
                QTimer::singleShot(0, &memo, [&] { memo.paste(); });
                const auto expected = static_cast<std::int32_t>(text.size() + 1);
                timer.restart();
                gaps = Gaps([&] {
                    const bool done = memo.View().Length() == expected && memo.Wrap().Settled();
                    if (done && took == 0) took = static_cast<double>(timer.nsecsElapsed()) / 1e6;
                    return done;
                });
            }
            if (took == 0) {
                std::fprintf(stderr, "FAIL: %s did not settle (length %d)\n", kind.c_str(),
                             memo.View().Length());
                return 1;
            }
            Print(kind.c_str(), run, gaps, took, &longest);
        }
    }
    std::printf("longest gap %.1f ms (bound %.0f ms)\n", longest, kBoundMs);
    if (longest > kBoundMs) {
        std::printf("FAIL: the window left its event loop without an answer for too long\n");
        return 1;
    }
    return 0;
}
