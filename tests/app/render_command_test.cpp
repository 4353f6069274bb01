// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// keylark --render, run as a user runs it: no display, the files read back by decoders that are
// not ours (sox, opusdec) and a Morse decoder (multimon-ng).

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// What one run of the program left behind. The defaults belong to a run that never ended: -1
// equals none of the statuses 0 to 3 that the tests expect, so such a run fails its comparison
// instead of passing by accident.
struct Run {
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QString err;
};

// Without the display variables the program cannot reach a display server of the machine that runs
// the tests. LC_ALL overrides LANG and the other LC_ variables, so the output is UTF-8 and the
// system's own error texts stay in English. The program's messages are expected in Chinese even
// so, unless a test passes --lang en.
QProcessEnvironment Environment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        env.remove(QString::fromLatin1(name));
    }
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return env;
}

// Starts the program, hands it the input and blocks until it ends. Closing the write channel lets
// QProcess send what is still buffered and then signal end of input; without it a render that
// reads standard input would wait until the timeout. With no input given, the program sees an
// empty standard input.
Run Keylark(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess p;
    p.setProcessEnvironment(Environment());
    p.start(QStringLiteral(KEYLARK_PROGRAM), arguments);
    p.write(input);
    p.closeWriteChannel();
    Run run;
    if (!p.waitForFinished(120000)) {
        // Said in place of the program's own words, so that a failure shows why.
        run.err = QStringLiteral("(the program did not run to its end: %1)").arg(p.errorString());
        return run;
    }
    // QProcess's exit code means something only after a normal exit, so death by a signal is kept
    // apart in its own flag.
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
    // waitForFinished is also false when the program could not be started, so a missing tool and
    // one that hangs for a minute both end here, with its error output in the test log.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << program << arguments << p.readAllStandardError();
        return std::nullopt;
    }
    return p.readAllStandardOutput();
}

// Looks the three programs up in PATH. opusinfo is not among them; the one test that needs it asks
// for it separately.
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
        // sox is given a WAV file in place of the Opus one. The name is fixed, so a later Opus
        // file decoded in the same directory takes the place of the earlier result, and the
        // directory holds one more entry afterwards.
        source = dir + QStringLiteral("/decoded.wav");
        if (!Tool(QStringLiteral("opusdec"), {"--quiet", "--rate", "48000", file, source})) {
            return {};
        }
    }
    // Raw output has no header: it is bare 16-bit samples in the machine's byte order, which is
    // why the bytes can be copied straight into the vector below. If sox fails, the result is an
    // empty vector, which callers must not take for silence.
    const QByteArray raw = Tool(QStringLiteral("sox"), {source, "-t", "raw", "-e", "signed", "-b",
                                                        "16", "-c", "1", "-r", "48000", "-"})
                               .value_or(QByteArray());
    // Two bytes make a sample: 96000 bytes become 48000 frames, one second. The division drops an
    // odd byte at the end.
    std::vector<std::int16_t> frames(static_cast<std::size_t>(raw.size()) / 2);
    std::memcpy(frames.data(), raw.constData(), frames.size() * 2);
    return frames;
}

// What the Morse decoder reads in the file (Opus decoded by opusdec first), blanks removed. The
// file is read as it ends, with nothing added after it: its own closing silence lets the
// decoder end the last character.
QString MorseOf(QString file) {
    if (file.endsWith(QLatin1String(".opus"))) {
        const QString wav = file + QStringLiteral(".wav");
        if (!Tool(QStringLiteral("opusdec"), {"--quiet", "--rate", "48000", file, wav})) {
            return {};
        }
        file = wav;
    }
    // The two programs form a pipeline without a shell. The link between them has to be set before
    // either is started, as QProcess makes the pipe on starting.
    QProcess sox, multimon;
    sox.setStandardOutputProcess(&multimon);
    // multimon-ng takes raw 16-bit mono at 22050 Hz. The gain step brings the peak to -3 dB, so
    // that the volume of the render does not decide whether the text can be read.
    sox.start(QStringLiteral("sox"), {file, "-t", "raw", "-r", "22050", "-e", "signed", "-b", "16",
                                      "-c", "1", "-", "gain", "-n", "-3"});
    multimon.start(QStringLiteral("multimon-ng"), {"-q", "-a", "MORSE_CW", "-t", "raw", "-"});
    // sox is waited for first: when it ends, its side of the pipe closes, and that end of input is
    // what makes multimon-ng finish.
    sox.waitForFinished(60000);
    multimon.waitForFinished(60000);
    // The exit statuses are not looked at here; a failed decoder shows as a text that differs from
    // the expected one.
    return QString::fromUtf8(multimon.readAllStandardOutput()).remove(QRegularExpression("\\s"));
}

// Hidden entries are listed too, so a temporary file whose name starts with a dot counts as
// something left behind. QDir sorts by name unless told otherwise, which lets tests compare the
// list with a fixed one.
QStringList Entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace

// Qt Test calls the private slots in turn; one ending in _data fills the table of rows for the
// slot of the same name, which then runs once a row. The tests that render make a temporary
// directory of their own, so a listing of it shows exactly what that run left.
class RenderCommandTest : public QObject {
    Q_OBJECT

  private slots:
    void decodersReadBackTheTextAndTheEngineTimes_data();
    void decodersReadBackTheTextAndTheEngineTimes();
    void badOptionsAreRefusedWithTheWindowsMessage_data();
    void badOptionsAreRefusedWithTheWindowsMessage();
    void textFromAFileOrTheStandardInput();
    void exitStatuses_data();
    void exitStatuses();
    void helpTellsTheExitStatuses();
    void theFilesRateAndBitrate();
    void aLongTextTakesLittleMemory();
    void speechIsPartOfTheAudio();
    void unwritablePathsLeaveNothing();
    void aFullDiskLeavesNothing();
    void anInterruptLeavesNothing();
};

void RenderCommandTest::decodersReadBackTheTextAndTheEngineTimes_data() {
    QTest::addColumn<QString>("extension");
    // The tolerance also selects the method of checking: 1 or less means lossless, with exact
    // rules for silence and length. A row for a lossy format therefore needs a value above 1.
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
    // At 48000 Hz a millisecond is 48 frames, so the model's times in milliseconds turn into whole
    // frames without rounding. The speeds given here must stay the same as those handed to the
    // model below.
    const Run run = Keylark({"--render", file, "--wpm", "20", "--spacing", "15", "--volume", "127",
                             "--freq", "700", "--file-rate", "48000", "-"},
                            "CQ de Keylark 73\n");
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(MorseOf(file), QStringLiteral("CQDEKEYLARK73"));

    const std::vector<std::int16_t> frames = Decode(file, dir.path());
    QVERIFY(!frames.empty());
    // The model gets the text without its line break and in small letters; the break at the end of
    // the input is not keyed, so both sides describe the same elements.
    const auto model = keylark::testing::ModelElements(U"cq de keylark 73", "20", "15", true);
    const bool lossless = toleranceFrames <= 1;
    // The peak matters for the lossy formats, where the threshold follows from it; the lossless
    // ones use a fixed 0.5, which any sample other than zero exceeds.
    double peak = 0;
    for (std::int16_t v : frames) peak = std::max(peak, std::abs(static_cast<double>(v)));
    // Lossless: the tones stand in digital silence. Lossy: edges at a quarter of the peak,
    // held across 1.5 ms.
    const auto tones = lossless ? keylark::testing::FindTones(frames, 48000, 0.5, 8)
                                : keylark::testing::FindTones(frames, 48000, peak / 4, 72);
    // Equal counts have to be settled before the loop, which indexes both lists with the same
    // number. QCOMPARE leaves the function on failure, so the loop is not reached with lists of
    // different length.
    QCOMPARE(tones.size(), model.size());
    for (std::size_t i = 0; i < model.size(); ++i) {
        const std::int64_t start = model[i].startMs * 48;
        const std::int64_t end = (model[i].startMs + model[i].lengthMs) * 48;
        if (lossless) {
            // A tone may be found one frame late but not early: a sine that starts on a sample of
            // zero is first seen at the next one. For an element at 1000 ms, frames 48000 and
            // 48001 are accepted.
            QVERIFY2(tones[i].start >= start && tones[i].start <= start + 1,
                     qPrintable(QString("tone %1 starts at %2, the model at %3")
                                    .arg(i)
                                    .arg(tones[i].start)
                                    .arg(start)));
        } else {
            // A lossy codec smears an edge to both sides, so start and end may each lie up to 48
            // frames before or after the model. An element at 1000 ms may start anywhere from
            // frame 47952 to 48048.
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
    // The audio ends 500 ms after the last tone: a word space (4000 / 15 = 266 ms), at least the
    // time a decoder needs to end the last character.
    QVERIFY(std::abs(static_cast<std::int64_t>(frames.size()) - model.back().startMs * 48 -
                     model.back().lengthMs * 48 - 500 * 48) <= (lossless ? 0 : 48));
}

// Each row is one refused command line. The message is compared as a whole, line break included,
// so a second line of output or a warning from a library fails the row. Chinese messages use the
// full-width colon, English ones a colon and a space.
void RenderCommandTest::badOptionsAreRefusedWithTheWindowsMessage_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("speed not a number")
        << QStringList{"--wpm", "x"} << 2 << "keylark: --wpm：'x' 不是有效的整数值\n";
    QTest::newRow("speed 0") << QStringList{"--wpm", "0"} << 2
                             << "keylark: --wpm：Division by zero\n";
    QTest::newRow("spacing 0") << QStringList{"--spacing", "0"} << 2
                               << "keylark: --spacing：Division by zero\n";
    // Blanks around a number are not trimmed, and the message quotes the value with them.
    QTest::newRow("spacing blank")
        << QStringList{"--spacing", " 5 "} << 2 << "keylark: --spacing：' 5 ' 不是有效的整数值\n";
    QTest::newRow("negative speed")
        << QStringList{"--wpm", "-5"} << 2 << "keylark: --wpm：速度不能为负数\n";
    // The limit is on the length of the text, not on the number: '100' has three characters where
    // two are allowed.
    QTest::newRow("speed too long")
        << QStringList{"--wpm", "100"} << 2 << "keylark: --wpm：至多 2 个字符：'100'\n";
    QTest::newRow("frequency empty")
        << QStringList{"--freq", ""} << 2 << "keylark: --freq：'' 不是有效的整数值\n";
    QTest::newRow("frequency below 1") << QStringList{"--freq", "-5"} << 2
                                       << "keylark: --freq：声音频率须在 1 到 5000 Hz 之间：-5\n";
    QTest::newRow("frequency 0") << QStringList{"--freq", "0"} << 2
                                 << "keylark: --freq：声音频率须在 1 到 5000 Hz 之间：0\n";
    // The rate of 20000 is there to keep the other check quiet: half of it is 10000, well above
    // 5001, so the range of the frequency is what refuses this row.
    QTest::newRow("frequency above 5000")
        << QStringList{"--freq", "5001", "--rate", "20000"} << 2
        << "keylark: --freq：声音频率须在 1 到 5000 Hz 之间：5001\n";
    // The tone against the rates: both options named, the one not given with its default.
    QTest::newRow("tone folds over at the default rate")
        << QStringList{"--freq", "1801"} << 2
        << "keylark: --freq 1801 Hz 须低于 --rate（默认）3000 Hz 的一半（至多 1499 Hz），否则音调的"
           "采样会混叠成别的音高\n";
    // 5000 is the highest frequency the range allows, so here the rate refuses it. Half of 9000 is
    // 4500, and the tone must lie strictly below that, hence at most 4499.
    QTest::newRow("tone folds over at the rate given")
        << QStringList{"--freq", "5000", "--rate", "9000"} << 2
        << "keylark: --freq 5000 Hz 须低于 --rate 9000 Hz 的一半（至多 4499 Hz），否则音调的采样会"
           "混叠成别的音高\n";
    // The rate is refused by its own lower limit, so the message names --rate alone and says
    // nothing of the tone.
    QTest::newRow("rate too low for the default tone")
        << QStringList{"--rate", "1500"} << 2 << "keylark: --rate：采样频率至少为 3000 Hz：1500\n";
    // Passes the check against --rate, as 4000 is below half of 9999, and fails the one against
    // --file-rate: half of 8000 is exactly 4000, and equal is not below.
    QTest::newRow("tone above the file's rate")
        << QStringList{"--freq", "4000", "--rate", "9999", "--file-rate", "8000"} << 2
        << "keylark: --freq 4000 Hz 须低于 --file-rate 8000 Hz 的一半（至多 3999 Hz）\n";
    // One below the lowest rate accepted.
    QTest::newRow("file rate out of range")
        << QStringList{"--file-rate", "7999"} << 2
        << "keylark: --file-rate：文件采样率须在 8000 到 192000 Hz 之间：7999\n";
    QTest::newRow("file rate not a number") << QStringList{"--file-rate", "44.1k"} << 2
                                            << "keylark: --file-rate：'44.1k' 不是有效的整数值\n";
    QTest::newRow("rate not a number")
        << QStringList{"--rate", "3e3"} << 2 << "keylark: --rate：'3e3' 不是有效的整数值\n";
    QTest::newRow("volume") << QStringList{"--volume", "128"} << 2
                            << "keylark: --volume：音量须在 0 到 127 之间\n";
    QTest::newRow("volume not a number")
        << QStringList{"--volume", "loud"} << 2 << "keylark: --volume：'loud' 不是有效的整数值\n";
    // The command line's own messages and Qt's are in the windows' language too.
    QTest::newRow("unknown option")
        << QStringList{"--tempo", "3"} << 2 << "keylark: 未知选项“tempo”。\n";
    // The test makes no a.txt, yet the status is 2 and not the 1 of a text that cannot be read:
    // the clash of options is reported ahead of any trouble with the file.
    QTest::newRow("two texts") << QStringList{"--text-file", "a.txt", "-"} << 2
                               << "keylark: “-”与 --text-file 不能同时使用。\n";
    // In English on request: every message, none half Chinese.
    QTest::newRow("en: speed not a number") << QStringList{"--lang", "en", "--wpm", "x"} << 2
                                            << "keylark: --wpm: 'x' is not a valid integer value\n";
    // Also covers the joined form of the option, with an equals sign.
    QTest::newRow("en: speed 0") << QStringList{"--lang=en", "--wpm", "0"} << 2
                                 << "keylark: --wpm: Division by zero\n";
    QTest::newRow("en: negative speed") << QStringList{"--lang", "en", "--wpm", "-5"} << 2
                                        << "keylark: --wpm: The speed cannot be negative\n";
    QTest::newRow("en: speed too long") << QStringList{"--lang", "en", "--wpm", "100"} << 2
                                        << "keylark: --wpm: takes at most 2 characters: '100'\n";
    QTest::newRow("en: tone above the rate")
        << QStringList{"--lang", "en", "--freq", "2000"} << 2
        << "keylark: --freq 2000 Hz must be below half of --rate (default) 3000 Hz (at most "
           "1499 Hz), or the tone's samples fold over to another pitch\n";
    QTest::newRow("en: volume") << QStringList{"--lang", "en", "--volume", "128"} << 2
                                << "keylark: --volume: The volume must be from 0 to 127\n";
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
    // The options under test follow a render that is valid in itself, so that they alone can be
    // the reason for the refusal.
    const Run run = Keylark(QStringList{"--render", dir.filePath("out.wav")} + options, "e");
    QCOMPARE(run.err, message);
    QCOMPARE(run.exitCode, status);
    QVERIFY(!run.crashed);
    // A refused command line leaves neither an output file nor a temporary one.
    QCOMPARE(Entries(dir.path()), QStringList());

    // Options of the render need it; a name of no format is refused too.
    QCOMPARE(Keylark({"--wpm", "20"}).exitCode, 2);
    const Run noFormat = Keylark({"--render", dir.filePath("out.mp3")}, "e");
    QCOMPARE(noFormat.exitCode, 2);
    // The refusal lists the endings that are accepted, so a new format changes this text.
    QVERIFY(noFormat.err.contains(".wav、.flac、.ogg 或 .opus"));
    QCOMPARE(Entries(dir.path()), QStringList());
}

void RenderCommandTest::textFromAFileOrTheStandardInput() {
    QTemporaryDir dir;
    QFile text(dir.filePath("text.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("paris åæø\n");  // UTF-8; the last line's line break is not part of the text
    text.close();
    // The same text arrives in three ways: from a file ending in a line feed, from standard input
    // with no line break, and through '-' ending in a carriage return and line feed. All three
    // must give the same audio.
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
    // Guards the comparisons below: three files that are equal because they are all nearly empty
    // would otherwise pass.
    QVERIFY(bytes.size() > 1000);
    // Comparing whole files covers the header as well as the samples, so nothing that differs from
    // run to run, such as a time or a random number, may get into a FLAC file.
    QCOMPARE(b.readAll(), bytes);
    QCOMPARE(c.readAll(), bytes);

    const Run missing = Keylark({"--render", dir.filePath("d.wav"), "--text-file", "/no/such"});
    QCOMPARE(missing.exitCode, 1);
    QVERIFY(missing.err.startsWith("keylark: 无法读取文本文件 \"/no/such\""));
    QVERIFY(!QFile::exists(dir.filePath("d.wav")));
}

void RenderCommandTest::exitStatuses_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");  // how stderr begins
    QTest::addColumn<QString>("morse");    // what the file reads as; empty: no file is left
    QTest::newRow("the whole text") << QStringList{} << QByteArray("cq de k") << 0 << ""
                                    << "CQDEK";
    // A carriage return and line feed at the very end count as one line break and are dropped
    // together.
    QTest::newRow("the closing line break is no line break")
        << QStringList{} << QByteArray("cq de k\r\n") << 0 << ""
        << "CQDEK";
    // At a line break or a character not in the table the window goes back to the start of the
    // text, for ever: the file holds what comes before, and the status says it is not the text.
    QTest::newRow("a line break") << QStringList{} << QByteArray("cq\nde&k") << 3
                                  << "keylark: 第 3 个字符 换行 不在码表中"
                                  << "CQ";
    // Positions count from 1 and include spaces: in 'cq de&k' the sign is the sixth character.
    // What comes before it is still written.
    QTest::newRow("a character not in the table")
        << QStringList{} << QByteArray("cq de&k") << 3 << "keylark: 第 6 个字符 “&” 不在码表中"
        << "CQDE";
    // The position counts characters, not bytes or columns: the Chinese character takes three
    // bytes in UTF-8 but is simply the fourth.
    QTest::newRow("a wide character")
        << QStringList{} << QByteArray("cq 中 k") << 3 << "keylark: 第 4 个字符 “中” 不在码表中"
        << "CQ";
    // With --skip-unknown the line break inside the text, the sign and the Chinese character are
    // passed over, the rest is keyed, and the status is 0 because the render got to the end.
    QTest::newRow("skipped") << QStringList{"--skip-unknown"} << QByteArray("cq\nde&k中") << 0 << ""
                             << "CQDEK";
    QTest::newRow("a value refused")
        << QStringList{"--freq", "0"} << QByteArray("cq") << 2 << "keylark: --freq："
        << "";
    QTest::newRow("no text to read") << QStringList{"--text-file", "/no/such"} << QByteArray() << 1
                                     << "keylark: 无法读取文本文件 \"/no/such\""
                                     << "";
}

void RenderCommandTest::exitStatuses() {
    QFETCH(QStringList, options);
    QFETCH(QByteArray, text);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QString, morse);
    if (!HaveTools()) QSKIP("sox or multimon-ng is missing (scripts/install-deps.sh)");
    QTemporaryDir dir;
    const QString file = dir.filePath("out.wav");
    const Run run = Keylark(QStringList{"--render", file, "--volume", "127"} + options, text);
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, status);
    // An empty message asks for an empty stderr. It needs its own branch, since every string
    // starts with the empty one and startsWith would accept anything.
    if (message.isEmpty()) {
        QCOMPARE(run.err, QString());
    } else {
        QVERIFY2(run.err.startsWith(message), qPrintable(run.err));
    }
    if (morse.isEmpty()) {
        QCOMPARE(Entries(dir.path()), QStringList());
    } else {
        // The output file must be the sole entry, even for status 3, so no temporary file may
        // remain beside it.
        QCOMPARE(Entries(dir.path()), QStringList{"out.wav"});
        QCOMPARE(MorseOf(file), morse);
    }
}

void RenderCommandTest::helpTellsTheExitStatuses() {
    struct Case {
        QStringList options;
        std::vector<const char*> parts;
    };
    const Case cases[] = {
        {{"--help"},
         {"--render 的退出状态：0 文件包含整个文本；1 文本无法读取或文件无法写入",
          "2 选项或取值被拒绝", "3 文件已写入，但在窗口会回到文本开头的字符", "--file-rate <HZ>"}},
        {{"--lang", "en", "--help"},
         {"Exit status of --render: 0 the file holds the whole text; 1 the text could not be read",
          "2 an option or a value was refused", "3 the file is written but ends at a character",
          "--file-rate <HZ>"}},
    };
    for (const Case& c : cases) {
        const Run help = Keylark(c.options);
        QCOMPARE(help.exitCode, 0);
        // The help text is wrapped into lines and indented; simplified() turns each run of white
        // space into one blank, so a phrase is found wherever the lines happen to break.
        const QString out = QString::fromUtf8(help.out).simplified();
        for (const char* part : c.parts) QVERIFY2(out.contains(QString::fromUtf8(part)), part);
    }
}

// The file's rate is the user's, by default one that suits the format; lossy formats at a rate
// of bits that suits a pure tone.
void RenderCommandTest::theFilesRateAndBitrate() {
    if (!HaveTools()) QSKIP("sox or opusdec is missing (scripts/install-deps.sh)");
    if (QStandardPaths::findExecutable("opusinfo").isEmpty()) QSKIP("opusinfo is missing");
    QTemporaryDir dir;
    QByteArray text;
    for (int i = 0; i < 30; ++i) text += "paris ";  // about 100 s at 15 wpm
    struct Case {
        const char* name;
        QStringList options;
        int rate;
        // An upper limit for the average over the whole file, headers included. For lossless rows
        // the size is not checked.
        double highestKbits;  // 0: lossless
    };
    // The first four rows give no rate and so fix the defaults: 11025 Hz for WAV, FLAC and Ogg,
    // 48000 Hz for Opus. The others show that --file-rate is followed.
    const Case cases[] = {{"a.wav", {}, 11025, 0},
                          {"b.flac", {}, 11025, 0},
                          {"c.ogg", {}, 11025, 12},
                          {"d.opus", {}, 48000, 26},
                          {"e.wav", {"--file-rate", "22050"}, 22050, 0},
                          {"f.ogg", {"--file-rate", "8000"}, 8000, 12},
                          {"g.opus", {"--file-rate", "16000"}, 16000, 26}};
    for (const Case& c : cases) {
        const QString file = dir.filePath(c.name);
        const Run run = Keylark(
            QStringList{"--render", file, "--wpm", "15", "--volume", "100"} + c.options, text);
        QCOMPARE(run.exitCode, 0);
        int rate = 0;
        double seconds = 0;
        if (file.endsWith(".opus")) {
            // Opus codes at 48 kHz; the header keeps the rate it was given.
            const QString info = QString::fromUtf8(Tool("opusinfo", {file}).value_or(""));
            const QRegularExpressionMatch m =
                QRegularExpression("Original sample rate: (\\d+) Hz").match(info);
            QVERIFY2(m.hasMatch(), qPrintable(info));
            // The rate has to come from the header as opusinfo prints it; the decoded file is
            // 48000 Hz whatever rate was asked for. That same fixed rate turns the number of
            // decoded samples into seconds.
            rate = m.captured(1).toInt();
            seconds = static_cast<double>(Decode(file, dir.path()).size()) / 48000;
        } else {
            // soxi prints the rate for -r and the length in seconds for -D. If it fails, the empty
            // text becomes 0 and the checks below fail.
            rate = QString::fromUtf8(Tool("soxi", {"-r", file}).value_or("")).trimmed().toInt();
            seconds = QString::fromUtf8(Tool("soxi", {"-D", file}).value_or("")).toDouble();
        }
        QCOMPARE(rate, c.rate);
        // Also protects the division below from a length of zero.
        QVERIFY2(seconds > 90 && seconds < 110, qPrintable(QString::number(seconds)));
        if (c.highestKbits > 0) {
            // Bytes times 8 over seconds gives bits per second. At 100 s the limit of 26 kbit/s
            // allows 325000 bytes, and 12 kbit/s allows 150000.
            const double kbits = QFileInfo(file).size() * 8.0 / seconds / 1000;
            QVERIFY2(kbits <= c.highestKbits,
                     qPrintable(QString("%1: %2 kbit/s").arg(c.name).arg(kbits)));
        }
        // The small size must not cost legibility: all 30 words have to be read back.
        QCOMPARE(MorseOf(file), QString("PARIS").repeated(30));
    }
}

// A text far longer than a render's memory streams through it: 200 MB of characters that are
// skipped, then one that is keyed.
void RenderCommandTest::aLongTextTakesLittleMemory() {
#ifdef KEYLARK_SANITIZED
    QSKIP("SKIPPED LOUDLY: a sanitizer build's memory says nothing of the program's");
#endif
    if (!HaveTools()) QSKIP("sox or multimon-ng is missing (scripts/install-deps.sh)");
    QTemporaryDir dir;
    const QString file = dir.filePath("long.wav");
    int in[2];
    QVERIFY(::pipe(in) == 0);
    // fork and wait4 stand in for QProcess because wait4 hands back the resource usage of this one
    // child. The blocking pipe also keeps the test from buffering the text: a write waits until
    // the program has read enough.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::close(in[0]);
        ::close(in[1]);
        // The bytes are held in a variable because execl needs the pointer to stay valid until the
        // new program has replaced this one.
        const QByteArray out = file.toUtf8();
        ::execl(KEYLARK_PROGRAM, KEYLARK_PROGRAM, "--render", out.constData(), "--skip-unknown",
                "--volume", "127", "-", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    const QByteArray block = QByteArray("&中").repeated(1 << 15);  // 128 KiB
    constexpr std::int64_t kTextBytes = 200'000'000;
    // Sends whole blocks until the limit is reached or passed: 1526 blocks of 131072 bytes,
    // 200015872 in all. Whole blocks mean that the text never ends in the middle of a three-byte
    // character.
    for (std::int64_t sent = 0; sent < kTextBytes; sent += block.size()) {
        // A write may take less than it was offered, so the rest of the block is sent from where
        // the last write stopped.
        for (qsizetype at = 0; at < block.size();) {
            const ssize_t n = ::write(in[1], block.constData() + at, block.size() - at);
            QVERIFY(n > 0);
            at += n;
        }
    }
    // The one character that is keyed comes last, so reading it back proves that the program got
    // through the whole text.
    QVERIFY(::write(in[1], "k", 1) == 1);
    ::close(in[1]);
    int status = 0;
    struct rusage usage {};
    QCOMPARE(::wait4(pid, &status, 0, &usage), pid);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    qInfo("200 MB of text rendered in at most %ld KiB", usage.ru_maxrss);
    // Linux gives ru_maxrss in KiB. The limit of 51200 KiB is about a quarter of the text's 195312
    // KiB, so a program that held the text in memory would exceed it.
    QVERIFY2(usage.ru_maxrss <= 50 * 1024, qPrintable(QString::number(usage.ru_maxrss)));
    QCOMPARE(MorseOf(file), QStringLiteral("K"));

    // 200 MB of text that is keyed (years of audio): the render starts at once, in little memory,
    // and is interrupted after a few seconds.
    QFile book(dir.filePath("book.txt"));
    QVERIFY(book.open(QIODevice::WriteOnly));
    const QByteArray page = QByteArray("paris ").repeated(1 << 16);
    for (std::int64_t written = 0; written < kTextBytes; written += page.size()) {
        // A short write, as on a full disk, fails here and not later as a puzzling result of the
        // render.
        QCOMPARE(book.write(page), page.size());
    }
    book.close();
    QProcess p;
    p.setProcessEnvironment(Environment());
    p.start(QStringLiteral(KEYLARK_PROGRAM),
            {"--render", dir.filePath("book.ogg"), "--text-file", book.fileName()});
    // The process id is needed for the path in /proc and for the signal, and it is valid only once
    // the process has started.
    QVERIFY(p.waitForStarted());
    const QString procStatus = QStringLiteral("/proc/%1/status").arg(p.processId());
    long peakKib = 0;
    for (int i = 0; i < 30; ++i) {  // 3 s
        QTest::qWait(100);
        QFile f(procStatus);
        // The entry in /proc is gone once the process has ended and been reaped. Leaving the loop
        // early is no pass in itself: the exit status is checked below.
        if (!f.open(QIODevice::ReadOnly)) break;
        const QRegularExpressionMatch m =
            QRegularExpression("VmHWM:\\s+(\\d+) kB").match(QString::fromLatin1(f.readAll()));
        // VmHWM is the highest resident size so far, so the last value read covers the time before
        // it and no maximum has to be kept here.
        if (m.hasMatch()) peakKib = m.captured(1).toLong();
    }
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(20000));
    qInfo("a render of 200 MB of text peaked at %ld KiB in its first 3 s", peakKib);
    QVERIFY(peakKib > 0);
    QVERIFY2(peakKib <= 50 * 1024, qPrintable(QString::number(peakKib)));
    QCOMPARE(p.exitStatus(), QProcess::CrashExit);  // ended by the signal
    // A render cut short leaves no file under the name that was asked for.
    QVERIFY(!QFile::exists(dir.filePath("book.ogg")));
}

void RenderCommandTest::speechIsPartOfTheAudio() {
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain.wav"), spoken = dir.filePath("spoken.wav");
    // The measure for the spoken render: same text, volume and rate, so a difference in length can
    // come only from --speak-before.
    QCOMPARE(Keylark({"--render", plain, "--volume", "127", "--file-rate", "48000"}, "e").exitCode,
             0);
    const Run run = Keylark(
        {"--render", spoken, "--volume", "127", "--speak-before", "--file-rate", "48000"}, "e");
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    // Both files are WAV, so Decode writes no intermediate file and the second call cannot disturb
    // the first.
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
    // Three ways in which a path cannot be written: its directory does not exist, a plain file
    // stands where a directory is needed, and the name itself belongs to a directory.
    for (const QString& path : {QStringLiteral("/no/such/dir/out.wav"),
                                dir.filePath("file/out.ogg"), dir.filePath("dir.opus")}) {
        if (path.endsWith("dir.opus")) QVERIFY(QDir(dir.path()).mkdir("dir.opus"));
        const Run run = Keylark({"--render", path}, "paris");
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.startsWith("keylark: 无法写入音频文件 \"" + path + "\"："),
                 qPrintable(run.err));
    }
    // Exactly what the test itself made is still there. The directory at the output's name must be
    // neither replaced nor filled, as the next check shows.
    QCOMPARE(Entries(dir.path()), (QStringList{"dir.opus", "file"}));
    QCOMPARE(Entries(dir.filePath("dir.opus")), QStringList());
}

void RenderCommandTest::aFullDiskLeavesNothing() {
    if (geteuid() != 0) QSKIP("SKIPPED LOUDLY: mounting a small tmpfs needs root");
    QTemporaryDir dir;
    // Declared after the temporary directory, so it is destroyed before it, while the directory it
    // was set up on still exists.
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
        // The system's reason must come through to the user as the end of the message. It is in
        // English because the environment sets LC_ALL to C.UTF-8.
        QVERIFY2(run.err.endsWith("：No space left on device\n"), qPrintable(run.err));
        // Both names use the same small disk, so a partial file left by the first run would also
        // take space from the second.
        QCOMPARE(Entries(dir.path()), QStringList());
    }
}

void RenderCommandTest::anInterruptLeavesNothing() {
    QTemporaryDir dir;
    QByteArray text;
    for (int i = 0; i < 2000; ++i) text += "paris ";
    // A file that already has the output's name: an interrupted render must leave its content as
    // it was, so the new audio may not be written over it in place.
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
        // QProcess reports death by a signal as a crash. The program must therefore say that it
        // was cancelled, tidy up and still end by the signal, not exit with a status of its own.
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains("已取消"));
        // The second entry seen while it was writing is gone again, and the file from before is
        // still there.
        QCOMPARE(Entries(dir.path()), QStringList{"out.opus"});
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), QByteArray("before"));
        // Closed so that the same object can be opened again in the round for the second signal.
        existing.close();
    }
}

// The main function made here uses QCoreApplication, so the test needs no display either, while
// QProcess and qWait still have an event loop. The moc file is included below because the class
// with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(RenderCommandTest)
#include "render_command_test.moc"
