// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// keylark --render, run as a user runs it: no display, the files read back by decoders that are
// not ours (sox, opusdec) and a Morse decoder (multimon-ng).

#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tests/sound/engine_rig.h"
#include "tests/sound/tone_analysis.h"
#include "tests/tools/small_disk.h"

namespace {

struct Run {
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QString err;
};

QProcessEnvironment Environment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        env.remove(QString::fromLatin1(name));
    }
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return env;
}

Run Keylark(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess p;
    p.setProcessEnvironment(Environment());
    p.start(QStringLiteral(KEYLARK_PROGRAM), arguments);
    p.write(input);
    p.closeWriteChannel();
    Run run;
    if (!p.waitForFinished(120000)) return run;
    run.crashed = p.exitStatus() != QProcess::NormalExit;
    run.exitCode = p.exitCode();
    run.out = p.readAllStandardOutput();
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// The standard output of a tool; nothing on failure.
std::optional<QByteArray> Tool(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << program << arguments << p.readAllStandardError();
        return std::nullopt;
    }
    return p.readAllStandardOutput();
}

bool HaveTools() {
    for (const char* t : {"sox", "opusdec", "multimon-ng"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(t)).isEmpty()) return false;
    }
    return true;
}

// The file decoded into 48 kHz mono 16-bit samples by the independent decoders.
std::vector<std::int16_t> Decode(const QString& file, const QString& dir) {
    QString source = file;
    if (file.endsWith(QLatin1String(".opus"))) {
        source = dir + QStringLiteral("/decoded.wav");
        if (!Tool(QStringLiteral("opusdec"), {"--quiet", "--rate", "48000", file, source})) {
            return {};
        }
    }
    const QByteArray raw = Tool(QStringLiteral("sox"), {source, "-t", "raw", "-e", "signed", "-b",
                                                        "16", "-c", "1", "-r", "48000", "-"})
                               .value_or(QByteArray());
    std::vector<std::int16_t> frames(static_cast<std::size_t>(raw.size()) / 2);
    std::memcpy(frames.data(), raw.constData(), frames.size() * 2);
    return frames;
}

// What the Morse decoder reads in the file (Opus decoded by opusdec first), blanks removed.
QString MorseOf(QString file) {
    if (file.endsWith(QLatin1String(".opus"))) {
        const QString wav = file + QStringLiteral(".wav");
        if (!Tool(QStringLiteral("opusdec"), {"--quiet", "--rate", "48000", file, wav})) {
            return {};
        }
        file = wav;
    }
    QProcess sox, multimon;
    sox.setStandardOutputProcess(&multimon);
    sox.start(QStringLiteral("sox"), {file, "-t", "raw", "-r", "22050", "-e", "signed", "-b", "16",
                                      "-c", "1", "-", "gain", "-n", "-3", "pad", "0", "1"});
    multimon.start(QStringLiteral("multimon-ng"), {"-q", "-a", "MORSE_CW", "-t", "raw", "-"});
    sox.waitForFinished(60000);
    multimon.waitForFinished(60000);
    return QString::fromUtf8(multimon.readAllStandardOutput()).remove(QRegularExpression("\\s"));
}

QStringList Entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace

class RenderCommandTest : public QObject {
    Q_OBJECT

  private slots:
    void decodersReadBackTheTextAndTheEngineTimes_data();
    void decodersReadBackTheTextAndTheEngineTimes();
    void badOptionsAreRefusedWithTheWindowsMessage_data();
    void badOptionsAreRefusedWithTheWindowsMessage();
    void textFromAFileOrTheStandardInput();
    void aTextStopsWhereTheWindowWouldGoBack();
    void speechIsPartOfTheAudio();
    void unwritablePathsLeaveNothing();
    void aFullDiskLeavesNothing();
    void anInterruptLeavesNothing();
};

void RenderCommandTest::decodersReadBackTheTextAndTheEngineTimes_data() {
    QTest::addColumn<QString>("extension");
    QTest::addColumn<int>("toleranceFrames");  // of an onset against the engine's model
    QTest::newRow("wav") << "wav" << 1;
    QTest::newRow("flac") << "flac" << 1;
    QTest::newRow("ogg") << "ogg" << 48;  // 1 ms
    QTest::newRow("opus") << "opus" << 48;
}

void RenderCommandTest::decodersReadBackTheTextAndTheEngineTimes() {
    QFETCH(QString, extension);
    QFETCH(int, toleranceFrames);
    if (!HaveTools()) QSKIP("sox, opusdec or multimon-ng is missing (scripts/install-deps.sh)");
    QTemporaryDir dir;
    const QString file = dir.filePath("practice." + extension);
    const Run run = Keylark({"--render", file, "--wpm", "20", "--spacing", "15", "--volume", "127",
                             "--freq", "700", "-"},
                            "CQ de Keylark 73\n");
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(MorseOf(file), QStringLiteral("CQDEKEYLARK73"));

    const std::vector<std::int16_t> frames = Decode(file, dir.path());
    QVERIFY(!frames.empty());
    const auto model = keylark::testing::ModelElements(U"cq de keylark 73", "20", "15", true);
    const bool lossless = toleranceFrames <= 1;
    double peak = 0;
    for (std::int16_t v : frames) peak = std::max(peak, std::abs(static_cast<double>(v)));
    // Lossless: the tones stand in digital silence. Lossy: edges at a quarter of the peak,
    // held across 1.5 ms.
    const auto tones = lossless ? keylark::testing::FindTones(frames, 48000, 0.5, 8)
                                : keylark::testing::FindTones(frames, 48000, peak / 4, 72);
    QCOMPARE(tones.size(), model.size());
    for (std::size_t i = 0; i < model.size(); ++i) {
        const std::int64_t start = model[i].startMs * 48;
        const std::int64_t end = (model[i].startMs + model[i].lengthMs) * 48;
        if (lossless) {
            QVERIFY2(tones[i].start >= start && tones[i].start <= start + 1,
                     qPrintable(QString("tone %1 starts at %2, the model at %3")
                                    .arg(i)
                                    .arg(tones[i].start)
                                    .arg(start)));
        } else {
            QVERIFY2(std::abs(tones[i].start - start) <= toleranceFrames &&
                         std::abs(tones[i].end - end) <= toleranceFrames,
                     qPrintable(QString("tone %1 at %2..%3, the model at %4..%5")
                                    .arg(i)
                                    .arg(tones[i].start)
                                    .arg(tones[i].end)
                                    .arg(start)
                                    .arg(end)));
        }
        // Zero crossings of a 50 ms dot read the frequency to about one crossing in 70.
        QVERIFY2(std::abs(tones[i].frequencyHz - 700) < 18,
                 qPrintable(QString("tone %1 at %2 Hz").arg(i).arg(tones[i].frequencyHz)));
    }
    // The audio ends with the last tone.
    QVERIFY(std::abs(static_cast<std::int64_t>(frames.size()) - model.back().startMs * 48 -
                     model.back().lengthMs * 48) <= (lossless ? 0 : 48));
}

void RenderCommandTest::badOptionsAreRefusedWithTheWindowsMessage_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("speed not a number")
        << QStringList{"--wpm", "x"} << 2 << "keylark: 'x' 不是有效的整数值\n";
    QTest::newRow("speed 0") << QStringList{"--wpm", "0"} << 2 << "keylark: Division by zero\n";
    QTest::newRow("spacing 0") << QStringList{"--spacing", "0"} << 2
                               << "keylark: Division by zero\n";
    QTest::newRow("spacing blank")
        << QStringList{"--spacing", " 5 "} << 2 << "keylark: ' 5 ' 不是有效的整数值\n";
    QTest::newRow("negative speed")
        << QStringList{"--wpm", "-5"} << 2 << "keylark: 速度不能为负数\n";
    QTest::newRow("speed too long")
        << QStringList{"--wpm", "100"} << 2 << "keylark: --wpm 至多 2 个字符：'100'\n";
    QTest::newRow("frequency empty")
        << QStringList{"--freq", ""} << 2 << "keylark: '' 不是有效的整数值\n";
    QTest::newRow("tone above the rate")
        << QStringList{"--freq", "2000"} << 2 << "keylark: Sample rate 3000  too Low\n";
    QTest::newRow("rate clamped to 3000, still too low")
        << QStringList{"--freq", "1801", "--rate", "100"} << 2
        << "keylark: Sample rate 3000  too Low\n";
    QTest::newRow("rate not a number")
        << QStringList{"--rate", "3e3"} << 2 << "keylark: '3e3' 不是有效的整数值\n";
    QTest::newRow("volume") << QStringList{"--volume", "128"} << 2
                            << "keylark: 音量须在 0 到 127 之间\n";
    QTest::newRow("volume not a number")
        << QStringList{"--volume", "loud"} << 2 << "keylark: 'loud' 不是有效的整数值\n";
    // The command line's own messages and Qt's are in the windows' language too.
    QTest::newRow("unknown option")
        << QStringList{"--tempo", "3"} << 2 << "keylark: 未知选项“tempo”。\n";
    QTest::newRow("two texts") << QStringList{"--text-file", "a.txt", "-"} << 2
                               << "keylark: “-”与 --text-file 不能同时使用。\n";
    // In English on request: every message, none half Chinese.
    QTest::newRow("en: speed not a number") << QStringList{"--lang", "en", "--wpm", "x"} << 2
                                            << "keylark: 'x' is not a valid integer value\n";
    QTest::newRow("en: speed 0") << QStringList{"--lang=en", "--wpm", "0"} << 2
                                 << "keylark: Division by zero\n";
    QTest::newRow("en: negative speed") << QStringList{"--lang", "en", "--wpm", "-5"} << 2
                                        << "keylark: The speed cannot be negative\n";
    QTest::newRow("en: speed too long") << QStringList{"--lang", "en", "--wpm", "100"} << 2
                                        << "keylark: --wpm takes at most 2 characters: '100'\n";
    QTest::newRow("en: tone above the rate") << QStringList{"--lang", "en", "--freq", "2000"} << 2
                                             << "keylark: Sample rate 3000  too Low\n";
    QTest::newRow("en: volume") << QStringList{"--lang", "en", "--volume", "128"} << 2
                                << "keylark: The volume must be from 0 to 127\n";
    QTest::newRow("en: unknown option")
        << QStringList{"--lang", "en", "--tempo", "3"} << 2 << "keylark: Unknown option 'tempo'.\n";
    QTest::newRow("en: two texts") << QStringList{"--lang", "en", "--text-file", "a.txt", "-"} << 2
                                   << "keylark: '-' and --text-file exclude each other.\n";
}

void RenderCommandTest::badOptionsAreRefusedWithTheWindowsMessage() {
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const Run run = Keylark(QStringList{"--render", dir.filePath("out.wav")} + options, "e");
    QCOMPARE(run.err, message);
    QCOMPARE(run.exitCode, status);
    QVERIFY(!run.crashed);
    QCOMPARE(Entries(dir.path()), QStringList());

    // Options of the render need it; a name of no format is refused too.
    QCOMPARE(Keylark({"--wpm", "20"}).exitCode, 2);
    const Run noFormat = Keylark({"--render", dir.filePath("out.mp3")}, "e");
    QCOMPARE(noFormat.exitCode, 2);
    QVERIFY(noFormat.err.contains(".wav、.flac、.ogg 或 .opus"));
    QCOMPARE(Entries(dir.path()), QStringList());
}

void RenderCommandTest::textFromAFileOrTheStandardInput() {
    QTemporaryDir dir;
    QFile text(dir.filePath("text.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("paris åæø\n");  // UTF-8; the last line's line break is not part of the text
    text.close();
    const Run fromFile =
        Keylark({"--render", dir.filePath("a.flac"), "--text-file", text.fileName()});
    const Run fromStdin = Keylark({"--render", dir.filePath("b.flac")}, "paris åæø");
    const Run fromDash = Keylark({"--render", dir.filePath("c.flac"), "-"}, "paris åæø\r\n");
    for (const Run* r : {&fromFile, &fromStdin, &fromDash}) {
        QCOMPARE(r->err, QString());
        QCOMPARE(r->exitCode, 0);
    }
    QFile a(dir.filePath("a.flac")), b(dir.filePath("b.flac")), c(dir.filePath("c.flac"));
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) &&
            c.open(QIODevice::ReadOnly));
    const QByteArray bytes = a.readAll();
    QVERIFY(bytes.size() > 1000);
    QCOMPARE(b.readAll(), bytes);
    QCOMPARE(c.readAll(), bytes);

    const Run missing = Keylark({"--render", dir.filePath("d.wav"), "--text-file", "/no/such"});
    QCOMPARE(missing.exitCode, 1);
    QVERIFY(missing.err.startsWith("keylark: 无法读取文本文件 \"/no/such\""));
    QVERIFY(!QFile::exists(dir.filePath("d.wav")));
}

void RenderCommandTest::aTextStopsWhereTheWindowWouldGoBack() {
    if (!HaveTools()) QSKIP("sox or multimon-ng is missing (scripts/install-deps.sh)");
    QTemporaryDir dir;
    const QString file = dir.filePath("stop.wav");
    const Run stop = Keylark({"--render", file, "--volume", "127", "-"}, "cq\nde&k");
    QCOMPARE(stop.exitCode, 0);
    QVERIFY2(stop.err.startsWith("keylark: 第 3 个字符 换行 不在码表中"), qPrintable(stop.err));
    QCOMPARE(MorseOf(file), QStringLiteral("CQ"));
    const Run skip = Keylark({"--render", file, "--volume", "127", "--skip-unknown"}, "cq\nde&k");
    QCOMPARE(skip.err, QString());
    QCOMPARE(MorseOf(file), QStringLiteral("CQDEK"));
    const Run amp = Keylark({"--render", file, "--volume", "127"}, "cq de&k");
    QVERIFY2(amp.err.startsWith("keylark: 第 6 个字符 “&” 不在码表中"), qPrintable(amp.err));
    QCOMPARE(MorseOf(file), QStringLiteral("CQDE"));
}

void RenderCommandTest::speechIsPartOfTheAudio() {
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain.wav"), spoken = dir.filePath("spoken.wav");
    QCOMPARE(Keylark({"--render", plain, "--volume", "127"}, "e").exitCode, 0);
    const Run run = Keylark({"--render", spoken, "--volume", "127", "--speak-before"}, "e");
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    const auto a = Decode(plain, dir.path()), b = Decode(spoken, dir.path());
    // The lead-in says nothing; "e" is said (about 0.2 s) before its dot.
    QVERIFY2(b.size() > a.size() + 48 * 100, qPrintable(QString::number(b.size() - a.size())));
    const auto tones = keylark::testing::FindTones(b, 48000, 0.5, 48);
    QVERIFY(tones.size() >= 2);  // the speech, then the dot
}

void RenderCommandTest::unwritablePathsLeaveNothing() {
    QTemporaryDir dir;
    QFile plainFile(dir.filePath("file"));
    QVERIFY(plainFile.open(QIODevice::WriteOnly));
    plainFile.close();
    for (const QString& path : {QStringLiteral("/no/such/dir/out.wav"),
                                dir.filePath("file/out.ogg"), dir.filePath("dir.opus")}) {
        if (path.endsWith("dir.opus")) QVERIFY(QDir(dir.path()).mkdir("dir.opus"));
        const Run run = Keylark({"--render", path}, "paris");
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.startsWith("keylark: 无法写入音频文件 \"" + path + "\"："),
                 qPrintable(run.err));
    }
    QCOMPARE(Entries(dir.path()), (QStringList{"dir.opus", "file"}));
    QCOMPARE(Entries(dir.filePath("dir.opus")), QStringList());
}

void RenderCommandTest::aFullDiskLeavesNothing() {
    if (geteuid() != 0) QSKIP("SKIPPED LOUDLY: mounting a small tmpfs needs root");
    QTemporaryDir dir;
    const keylark::testing::SmallDisk disk(dir.path(), "256k");
    if (!disk.Error().isEmpty()) QSKIP(qPrintable("SKIPPED LOUDLY: no tmpfs: " + disk.Error()));
    QByteArray text;
    for (int i = 0; i < 20; ++i) text += "paris ";
    for (const QString& name : {QStringLiteral("full.wav"), QStringLiteral("full.opus")}) {
        // Opus is small: a text long enough to fill 256 KiB.
        const Run run = Keylark({"--render", dir.filePath(name)},
                                name.endsWith(".opus") ? text.repeated(12) : text);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.startsWith("keylark: 无法写入音频文件 \"" + dir.filePath(name) + "\"："),
                 qPrintable(run.err));
        QVERIFY2(run.err.endsWith("：No space left on device\n"), qPrintable(run.err));
        QCOMPARE(Entries(dir.path()), QStringList());
    }
}

void RenderCommandTest::anInterruptLeavesNothing() {
    QTemporaryDir dir;
    QByteArray text;
    for (int i = 0; i < 2000; ++i) text += "paris ";
    QFile existing(dir.filePath("out.opus"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("before");
    existing.close();
    for (int signal : {SIGINT, SIGTERM}) {
        QProcess p;
        p.setProcessEnvironment(Environment());
        p.start(QStringLiteral(KEYLARK_PROGRAM), {"--render", dir.filePath("out.opus")});
        p.write(text);
        p.closeWriteChannel();
        // Interrupted once it is writing.
        QTRY_VERIFY_WITH_TIMEOUT(Entries(dir.path()).size() == 2, 20000);
        ::kill(static_cast<pid_t>(p.processId()), signal);
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains("已取消"));
        QCOMPARE(Entries(dir.path()), QStringList{"out.opus"});
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), QByteArray("before"));
        existing.close();
    }
}

QTEST_GUILESS_MAIN(RenderCommandTest)
#include "render_command_test.moc"
