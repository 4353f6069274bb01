// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The keylark program's command line, run as a user runs it: no display, no platform chosen,
// the language taken from the environment.

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>

#include "keying/version.h"

namespace {

// Runs the built program as a child process and checks its exit status, stdout and stderr. Start
// prepares the environment and launches it; Finish waits, gathers the results in a Run and deletes
// the process, so a process must not be used after Finish. Two tests are driven by tables: Qt Test
// calls the _data slot, then the test once per row, and QFETCH reads the row's columns by name.
// The last test expects the opposite of the others, a program that does not end by itself.
struct Run {
    // Stays -1 when the program crashes or does not end in time, so neither expected status, 0 or
    // 2, can match by accident.
    int exitCode = -1;
    QString out;
    QString err;
};

QProcessEnvironment Environment(const QString& language) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Whatever the tester's session sets here would otherwise reach the child and decide its
    // display, platform or language.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANG", "LC_ALL",
                             "LC_MESSAGES", "LANGUAGE"}) {
        env.remove(QString::fromLatin1(name));
    }
    env.insert(QStringLiteral("LC_ALL"), language);
    // LANGUAGE takes the name without its encoding: "zh_CN.UTF-8" becomes "zh_CN", while "C" has
    // no dot and stays whole.
    env.insert(QStringLiteral("LANGUAGE"), language.section('.', 0, 0));
    return env;
}

// Returns without waiting for the launch; the caller owns the process and hands it to Finish.
QProcess* Start(const QStringList& arguments, const QString& language) {
    auto* p = new QProcess;
    p->setProcessEnvironment(Environment(language));
    p->start(QStringLiteral(KEYLARK_PROGRAM), arguments);
    return p;
}

Run Finish(QProcess* p) {
    Run run;
    // A program still running after 20 s counts as failed; deleting the QProcess below then kills
    // it.
    if (p->waitForFinished(20000) && p->exitStatus() == QProcess::NormalExit) {
        run.exitCode = p->exitCode();
    }
    run.out = QString::fromUtf8(p->readAllStandardOutput());
    run.err = QString::fromUtf8(p->readAllStandardError());
    delete p;
    return run;
}

}  // namespace

class CommandLineTest : public QObject {
    Q_OBJECT

  private slots:
    void answersWithoutADisplay_data();
    void answersWithoutADisplay();
    void badCommandLinesGiveOneLineAndStatus2_data();
    void badCommandLinesGiveOneLineAndStatus2();
    void withoutOptionsTheWindowStarts();
};

// Each row gives the arguments, the locale, the texts that stdout must contain and those it must
// not.
void CommandLineTest::answersWithoutADisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("expected");  // lines or parts of lines in stdout
    QTest::addColumn<QStringList>("absent");

    // The first line is the program and its version; then the copyright holder and the licence,
    // with the place of its text, in every language.
    const QStringList version{QStringLiteral("keylark %1\n").arg(keylark::kVersion),
                              "The Keylark developers", "GPL-3.0-or-later",
                              "<https://www.gnu.org/licenses/gpl-3.0.html>"};
    QTest::newRow("--version") << QStringList{"--version"} << "C" << version << QStringList{};
    QTest::newRow("-v") << QStringList{"-v"} << "C" << version << QStringList{};
    QTest::newRow("--version in Chinese") << QStringList{"--version"} << "zh_CN.UTF-8"
                                          << (version + QStringList{"版权所有"}) << QStringList{};
    QTest::newRow("--version --lang en")
        << QStringList{"--version", "--lang", "en"} << "C"
        << (version + QStringList{"Copyright ©", "NO WARRANTY"}) << QStringList{};
    // Qt's own options are the application's, not errors.
    QTest::newRow("Qt option first")
        << QStringList{"-platform", "offscreen", "--version"} << "C" << version << QStringList{};
    // Chinese by default, whatever the locale; English on request only: --lang en, or LANGUAGE
    // (the variable a user chooses a language with) that names English first.
    const QStringList chinese{"用法：", "-v, --version", "显示版本信息。", "摩尔斯",
                              "--lang <zh|en>"};
    const QStringList english{"Usage: ", "-v, --version", "Displays version information.",
                              "Morse-code practice", "--lang <zh|en>"};
    // Qt's own options are accepted but must not be listed in the help, hence "platform" and
    // "help-all" among the absent texts.
    QTest::newRow("--help") << QStringList{"--help"} << "C" << chinese
                            << QStringList{"platform", "help-all", "Usage: "};
    QTest::newRow("--help in Chinese") << QStringList{"-h"} << "zh_CN.UTF-8" << chinese
                                       << QStringList{"Usage: ", "Displays version information."};
    // A locale that is neither Chinese nor English gets Chinese; "Aufruf: " would show a German
    // translation coming through.
    QTest::newRow("--help in German")
        << QStringList{"--help"} << "de_DE.UTF-8" << chinese << QStringList{"Aufruf: ", "Usage: "};
    // --lang wins over the environment: English here under a Chinese locale, and Chinese in the
    // last row under an English one.
    QTest::newRow("--help --lang en") << QStringList{"--help", "--lang", "en"} << "zh_CN.UTF-8"
                                      << english << QStringList{"platform", "help-all"};
    QTest::newRow("--lang=en --help")
        << QStringList{"--lang=en", "--help"} << "C" << english << QStringList{};
    QTest::newRow("--help, LANGUAGE en_GB")
        << QStringList{"--help"} << "en_GB.UTF-8" << english << QStringList{};
    QTest::newRow("--help --lang zh, LANGUAGE en")
        << QStringList{"--help", "--lang", "zh"} << "en_GB.UTF-8" << chinese
        << QStringList{"Usage: "};
}

void CommandLineTest::answersWithoutADisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, language);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absent);
    const Run run = Finish(Start(arguments, language));
    QCOMPARE(run.exitCode, 0);
    // Even a stray warning on stderr fails the row.
    QCOMPARE(run.err, QString());
    for (const QString& part : expected) QVERIFY2(run.out.contains(part), qPrintable(run.out));
    for (const QString& part : absent) QVERIFY2(!run.out.contains(part), qPrintable(run.out));
    // English through and through (the help or the version): no Chinese character or
    // punctuation left in it.
    if (expected.contains("Usage: ") || expected.contains("Copyright ©")) {
        static const QRegularExpression cjk(
            QStringLiteral("[\\x{3000}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
        QVERIFY2(!run.out.contains(cjk), qPrintable(run.out));
    }
    if (arguments.contains("--version") || arguments.contains("-v")) {
        // The first entry of the version list ends in a newline, so the program's name and version
        // must fill the first line alone; keep that entry first.
        QVERIFY2(run.out.startsWith(expected.first()), qPrintable(run.out));
    }
}

// The column "mentions" holds the part of the error message that must appear; where only the
// option's name is given, the wording around it is left open.
void CommandLineTest::badCommandLinesGiveOneLineAndStatus2_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("mentions");

    QTest::newRow("unknown long option") << QStringList{"--bogus"} << "C"
                                         << "未知选项“bogus”";
    QTest::newRow("unknown short option") << QStringList{"-x"} << "C"
                                          << "“x”";
    // An unknown option is an error even when help is asked for as well.
    QTest::newRow("unknown before --help") << QStringList{"--bogus", "--help"} << "C"
                                           << "bogus";
    QTest::newRow("an argument") << QStringList{"practice.txt"} << "C"
                                 << "practice.txt";
    QTest::newRow("a value missing") << QStringList{"-platform"} << "C"
                                     << "platform";
    QTest::newRow("value given to --version") << QStringList{"--version=3"} << "C"
                                              << "version";
    QTest::newRow("unknown option in Chinese") << QStringList{"--bogus"} << "zh_CN.UTF-8"
                                               << "未知选项";
    QTest::newRow("unknown option in English") << QStringList{"--lang", "en", "--bogus"} << "C"
                                               << "Unknown option 'bogus'.";
    QTest::newRow("an argument in English") << QStringList{"practice.txt"} << "en_US.UTF-8"
                                            << "Unexpected argument 'practice.txt'.";
    // The refused language cannot be used for its own message, so the default, Chinese, is
    // expected.
    QTest::newRow("a language of no translation") << QStringList{"--lang", "fr"} << "C"
                                                  << "--lang 只接受 zh 或 en：“fr”。";
    QTest::newRow("--lang without a value") << QStringList{"--lang"} << "C"
                                            << "lang";
}

void CommandLineTest::badCommandLinesGiveOneLineAndStatus2() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, language);
    QFETCH(QString, mentions);
    const Run run = Finish(Start(arguments, language));
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.startsWith("keylark: "), qPrintable(run.err));
    // Ending in a newline and holding just one means exactly one line of message.
    QVERIFY2(run.err.endsWith('\n') && run.err.count('\n') == 1, qPrintable(run.err));
    QVERIFY2(run.err.contains(mentions), qPrintable(run.err));
}

void CommandLineTest::withoutOptionsTheWindowStarts() {
    // Only Qt's option: the command line is read, then the window opens and stays open.
    QProcess* p = Start({"-platform", "offscreen"}, "C");
    QVERIFY(p->waitForStarted(10000));
    // The wait is meant to run out: a program that ends within 2 s has failed to keep its window
    // open, and its stderr is shown.
    QVERIFY2(!p->waitForFinished(2000), qPrintable(QString::fromUtf8(p->readAllStandardError())));
    QCOMPARE(p->state(), QProcess::Running);
    // Asks the program to close; Finish then waits and frees it. Its Run is ignored, since an end
    // by signal is not a normal exit and leaves -1.
    p->terminate();
    Finish(p);
}

// Without a GUI application object the test itself needs no display either.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "command_line_test.moc"
