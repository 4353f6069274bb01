// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "app/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <iterator>
#include <vector>

#include "keying/version.h"

namespace keylark {

namespace {

// Options that QGuiApplication and QApplication take out of the arguments themselves.
constexpr const char* kQtOptionsWithValue[] = {
    "platform",    "platformpluginpath", "platformtheme",
    "plugin",      "qmljsdebugger",      "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",
    "display",     "geometry",           "style",
    "stylesheet"};
// These take no value. Listed with the options above, each would swallow the argument after it.
constexpr const char* kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb"};

// Qt's own texts, so that its translations apply.
QString QtText(const char* source) {
    // The context and the English source text must both match Qt's own exactly; otherwise
    // translate() finds nothing and returns the source unchanged.
    return QCoreApplication::translate("QCommandLineParser", source);
}

// The answer to --version: the program and its version, then who holds the copyright and the
// licence, with the freedoms it gives and the warranty it does not.
QString VersionText(const QString& program) {
    // Both values go in through one arg() call, so a "%1" inside the program's name is not taken
    // for a placeholder.
    return QStringLiteral("%1 %2\n").arg(program, QString::fromLatin1(kVersion)) +
           QCoreApplication::translate("CommandLine",
                                       "版权所有 © %1\n"
                                       "许可证：%2（GNU 通用公共许可证第 3 版或任何更新的版本）"
                                       "<https://www.gnu.org/licenses/gpl-3.0.html>\n"
                                       "本程序是自由软件：你可以自由地修改和再发布它。在法律允许的"
                                       "范围内，本程序不提供任何担保。\n")
               .arg(QString::fromUtf8(kCopyright), QString::fromLatin1(kLicense));
}

}  // namespace

// The first check that applies decides: parse errors, a bad --lang, stray arguments, help,
// version, render settings without --render, then "-" beside --text-file. So "--help --wpm 20"
// prints the help, while "--help extra" fails. Nothing is printed here; the caller acts on the
// returned action.
CommandLine ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // Qt's options are written with one dash (-platform offscreen).
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The statuses in this text are a promise to scripts: 2 is kUsageExitStatus, and the others
    // come from RunRender, so change them together.
    parser.setApplicationDescription(
        QCoreApplication::translate(
            "CommandLine",
            "%1：摩尔斯电码练习程序。\n\n"
            "--render 的退出状态：0 文件包含整个文本；1 文本无法读取或文件无法写入（不留下文件）；"
            "2 选项或取值被拒绝（不写文件）；3 文件已写入，但在窗口会回到文本开头的字符（换行或"
            "码表中没有的字符）处结束（--skip-unknown 跳过这样的字符）；被信号中断时以该信号结束"
            "（不留下文件）。")
            .arg(kProductName));
    // A plain option, so parse() only records it and the isSet() test below answers it.
    // addHelpOption() would also add --help-all.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QtText("Displays help on commandline options."));
    // As single dashes introduce whole names, "-v" still matches, but "-hv" is one unknown option,
    // not two.
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QtText("Displays version information."));
    // By now main has already taken the language from the raw arguments. The option is declared
    // here so that the parser accepts it, lists it in the help and lets its value be checked.
    const QCommandLineOption lang(
        QStringLiteral("lang"),
        QCoreApplication::translate("CommandLine",
                                    "窗口和命令行的语言：zh（简体中文，默认）或 en（英语）。"),
        QStringLiteral("zh|en"));
    const QCommandLineOption keepNothing(
        QStringLiteral("keep-nothing"),
        QCoreApplication::translate(
            "CommandLine", "不保存学习记录：抄收练习的成绩与选择只保存在内存中，不写入任何文件。"));
    // The help lists options in the order they are added: the general ones first, then --render
    // and its settings.
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(lang);
    parser.addOption(keepNothing);
    const QCommandLineOption render(
        QStringLiteral("render"),
        QCoreApplication::translate(
            "CommandLine",
            "把练习文本的摩尔斯音频写入文件（格式取自扩展名：.wav、.flac、.ogg、."
            "opus），不打开窗口。"),
        QCoreApplication::translate("CommandLine", "文件"));
    // With a value expected, "--text-file -" keeps the "-" as its value, so it does not turn up
    // among the positional arguments.
    const QCommandLineOption textFile(
        QStringLiteral("text-file"),
        QCoreApplication::translate("CommandLine",
                                    "从 UTF-8 文本文件读取练习文本（“-”或不给：标准输入）。"),
        QCoreApplication::translate("CommandLine", "文件"));
    const QCommandLineOption wpm(
        QStringLiteral("wpm"),
        QCoreApplication::translate("CommandLine", "速度 (wpm)，默认 12；间隔时间随之改变。"),
        QStringLiteral("S"));
    // RenderSettingsOf applies --wpm first and lets the spacing follow it, then applies this, so
    // "--spacing 8 --wpm 20" still gives spacing 8.
    const QCommandLineOption spacing(
        QStringLiteral("spacing"),
        QCoreApplication::translate("CommandLine", "间隔时间 (wpm)，默认与速度相同。"),
        QStringLiteral("W"));
    const QCommandLineOption freq(
        QStringLiteral("freq"),
        QCoreApplication::translate(
            "CommandLine",
            "声音频率 (Hz)，默认 750，1 到 5000，且低于 --rate 与 --file-rate 的一半。"),
        QStringLiteral("HZ"));
    const QCommandLineOption rate(
        QStringLiteral("rate"),
        QCoreApplication::translate("CommandLine",
                                    "音质：声音的采样频率 (Hz)，默认 3000，至少 3000。"),
        QStringLiteral("HZ"));
    const QCommandLineOption fileRate(
        QStringLiteral("file-rate"),
        QCoreApplication::translate(
            "CommandLine", "文件的采样频率 (Hz)，8000 到 192000；默认 11025（.opus：48000）。"),
        QStringLiteral("HZ"));
    const QCommandLineOption volume(
        QStringLiteral("volume"),
        QCoreApplication::translate(
            "CommandLine", "音量 0（无声）到 127（最响），默认 7，与窗口的音量滑块开始时相同。"),
        QStringLiteral("0..127"));
    const QCommandLineOption speaker(
        QStringLiteral("speaker"),
        QCoreApplication::translate("CommandLine", "用扬声器的蜂鸣代替声卡。"));
    const QCommandLineOption speakBefore(
        QStringLiteral("speak-before"),
        QCoreApplication::translate("CommandLine", "滴声前播放语音。"));
    const QCommandLineOption speakAfter(
        QStringLiteral("speak-after"),
        QCoreApplication::translate("CommandLine", "滴声后播放语音。"));
    const QCommandLineOption skipUnknown(
        QStringLiteral("skip-unknown"),
        QCoreApplication::translate(
            "CommandLine",
            "跳过码表中没有的字符（换行当作空格），而不是在第一个这样的字符处停止。"));
    // These two lists serve twice: to register the options and to refuse them without --render. A
    // new render setting belongs in one of them and must also be copied into the request at the
    // end.
    const QCommandLineOption* renderValues[] = {&textFile, &wpm,    &spacing, &freq,
                                                &rate,     &volume, &fileRate};
    const QCommandLineOption* renderFlags[] = {&speaker, &speakBefore, &speakAfter, &skipUnknown};
    parser.addOption(render);
    for (const QCommandLineOption* o : renderValues) parser.addOption(*o);
    for (const QCommandLineOption* o : renderFlags) parser.addOption(*o);
    for (const char* name : kQtOptionsWithValue) {
        // The value name makes the parser take the next argument too. Without it, "offscreen" in
        // "-platform offscreen" would be refused as a stray argument.
        QCommandLineOption o(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(o);
    }
    for (const char* name : kQtFlags) {
        QCommandLineOption o(QString::fromLatin1(name));
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(o);
    }

    // Only the last part of the path: "/usr/bin/keylark" gives "keylark". The empty case is tested
    // because first() needs a non-empty list.
    const QString program =
        arguments.isEmpty() ? QStringLiteral("keylark") : arguments.first().section('/', -1);
    // simplified() turns line breaks and runs of spaces into single spaces, which keeps the error
    // on one line.
    auto fail = [&](const QString& message) {
        return CommandLine{CommandLine::Action::Fail,
                           QStringLiteral("%1: %2").arg(program, message.simplified()),
                           {}};
    };
    // parse() returns false on an error, whereas process() would print the message and end the
    // program itself.
    if (!parser.parse(arguments)) return fail(parser.errorText());
    // For a repeated option value() gives the last one, the same one LanguageOption picks. The
    // comparison is case-sensitive, so "EN" is refused.
    if (parser.isSet(lang) && parser.value(lang) != QLatin1String("zh") &&
        parser.value(lang) != QLatin1String("en")) {
        return fail(QCoreApplication::translate("CommandLine", "--lang 只接受 zh 或 en：“%1”。")
                        .arg(parser.value(lang)));
    }
    // With --render, a lone "-" stands for the standard input.
    QStringList positional = parser.positionalArguments();
    // The list must be exactly one "-"; "- -" or a "-" without --render falls through to the error
    // below.
    const bool stdinText = parser.isSet(render) && positional == QStringList{QStringLiteral("-")};
    if (stdinText) positional.clear();
    if (!positional.isEmpty()) {
        const QString extra = positional.first();
        return fail(QCoreApplication::translate("CommandLine", "多余的参数“%1”。").arg(extra));
    }
    if (parser.isSet(help)) return {CommandLine::Action::PrintHelp, parser.helpText(), {}};
    if (parser.isSet(version)) {
        return {CommandLine::Action::PrintVersion, VersionText(program), {}};
    }
    // The settings would have no effect on a window, so they are refused rather than ignored.
    if (!parser.isSet(render)) {
        std::vector<const QCommandLineOption*> renderOnly(std::begin(renderValues),
                                                          std::end(renderValues));
        renderOnly.insert(renderOnly.end(), std::begin(renderFlags), std::end(renderFlags));
        for (const QCommandLineOption* o : renderOnly) {
            if (parser.isSet(*o)) {
                return fail(
                    QCoreApplication::translate("CommandLine", "选项“--%1”只与 --render 一起使用。")
                        .arg(o->names().first()));
            }
        }
        // A new CommandLine already has the action StartWindow.
        CommandLine window;
        window.keepNothing = parser.isSet(keepNothing);
        return window;
    }
    // Both name a source for the text, so even "--text-file -" beside a lone "-" is refused.
    if (stdinText && parser.isSet(textFile)) {
        return fail(QCoreApplication::translate("CommandLine", "“-”与 --text-file 不能同时使用。"));
    }
    CommandLine line;
    line.action = CommandLine::Action::Render;
    RenderRequest& r = line.render;
    r.out = parser.value(render);
    // Empty when the option is absent, which the request reads as the standard input. A lone "-"
    // therefore needs no storing.
    r.textFile = parser.value(textFile);
    // Keeps "not given" apart from "given but empty": RenderSettingsOf leaves its default in place
    // only for the first.
    auto given = [&parser](const QCommandLineOption& o) -> std::optional<QString> {
        if (!parser.isSet(o)) return std::nullopt;
        return parser.value(o);
    };
    // Passed on as text, with no check of numbers or ranges here; RenderSettingsOf makes those and
    // names the option in its errors.
    r.wpm = given(wpm);
    r.spacing = given(spacing);
    r.freq = given(freq);
    r.rate = given(rate);
    r.volume = given(volume);
    r.fileRate = given(fileRate);
    r.speaker = parser.isSet(speaker);
    r.speakBefore = parser.isSet(speakBefore);
    r.speakAfter = parser.isSet(speakAfter);
    r.skipUnknown = parser.isSet(skipUnknown);
    return line;
}

}  // namespace keylark
