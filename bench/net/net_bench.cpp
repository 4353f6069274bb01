// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// Times large messages from a loopback peer into the practice text: the receiver's reading, the
// hand-over of every line to the user-interface thread, and the text box's appends, as the
// program does them with the receiver switched on (hide checked, auto play unchecked so that no
// keying starts meanwhile).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "keying/null_ports.h"
#include "net/unit2.h"
#include "sound/audio_output.h"
#include "sound/time_source.h"
#include "tests/sound/recording_device.h"
#include "ui/unit1.h"

using namespace keylark;

namespace {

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

// A message of `lines` lines of 50 bytes each (52 with the line break).
std::string Message(int lines) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(lines) * 52 + 2);
    for (int k = 0; k < lines; ++k) {
        std::string line = "line " + std::to_string(k) + " ";
        line.resize(50, static_cast<char>('a' + k % 26));
        bytes += line + "\r\n";
    }
    return bytes;
}

// The message sizes in lines: those given on the command line, or 10 000, 20 000 and 40 000.
std::vector<int> BenchSizes(int argc, char* argv[]) {
    std::vector<int> sizes;
    for (int k = 1; k < argc; ++k) sizes.push_back(std::atoi(argv[k]));
    if (sizes.empty()) sizes = {10000, 20000, 40000};
    return sizes;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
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
    form2.CheckBox1->setChecked(false);
    const std::uint16_t port = form2.TcpServer1().ListeningPort();
    if (port == 0) {
        std::fprintf(stderr, "FAIL: the receiver did not listen\n");
        return 1;
    }

    struct Row {
        int lines;
        double mib;
        double ms;
    };
    std::vector<Row> rows;
    for (const int lines : BenchSizes(argc, argv)) {
        const std::string message = Message(lines);
        const std::int32_t expected = static_cast<std::int32_t>(message.size()) - 2;
        // The best of three: the machine may be busy with other work.
        double ms = 0;
        for (int run = 0; run < 3; ++run) {
            form1.Memo1->SetText(U"x");
            QElapsedTimer timer;
            timer.start();
            std::thread peer([&] { Send(port, message); });
            while (form1.Memo1->View().Length() != expected && timer.elapsed() < 120000) {
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            }
            const double took = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            peer.join();
            if (form1.Memo1->View().Length() != expected) {
                std::fprintf(stderr, "FAIL: %d lines did not all arrive\n", lines);
                return 1;
            }
            ms = run == 0 ? took : std::min(ms, took);
        }
        rows.push_back({lines, static_cast<double>(message.size()) / (1 << 20), ms});
        std::printf("%6d lines, %.2f MiB: %8.1f ms, %7.1f ms per MiB\n", lines, rows.back().mib, ms,
                    ms / rows.back().mib);
    }
    const double first = rows.front().ms / rows.front().mib;
    const double last = rows.back().ms / rows.back().mib;
    std::printf("per MiB, 2 MiB against 0.5 MiB: %.2f\n", last / first);
    if (last > 1.5 * first) {
        std::printf("FAIL: the time grows faster than the size\n");
        return 1;
    }
    return 0;
}
